#include <iostream>

#include "commands.h"

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    int status = run_cli(args, std::cout, std::cerr);
    std::cout.flush();
    return status;
}
