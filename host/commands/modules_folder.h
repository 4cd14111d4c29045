// Where every command looks for module files: the folder given with
// --modules, by default the modules folder beside panelhost.
#pragma once

#include <string>

std::string default_modules_folder();
