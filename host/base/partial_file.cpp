#include "base/partial_file.h"

#include <windows.h>

#include "base/error.h"
#include "base/error_line.h"
#include "base/file_path.h"
#include "base/output_folder.h"
#include "base/printed.h"

namespace {

void (*partial_listener)(const std::string&, bool) = nullptr;

}  // namespace

void on_partial_file(void (*listener)(const std::string& path, bool made))
{
    partial_listener = listener;
}

PartialFile::PartialFile(const std::string& target) : target_(target)
{
    std::string fault;
    if (!check_writable_file(target, fault)) throw HostError(fault);
    partial_ = target + printed(".partial-%lu", GetCurrentProcessId());
    if (partial_listener) partial_listener(partial_, true);
}

PartialFile::~PartialFile()
{
    if (partial_.empty()) return;
    DeleteFileW(wide_of(partial_).c_str());
    if (partial_listener) partial_listener(partial_, false);
}

bool PartialFile::commit(std::string& fault)
{
    if (!MoveFileExW(wide_of(partial_).c_str(), wide_of(target_).c_str(), MOVEFILE_REPLACE_EXISTING)) {
        fault = "panelhost: cannot write " + quote_input(target_, 120) + ": " + system_message(GetLastError());
        return false;
    }
    if (partial_listener) partial_listener(partial_, false);
    partial_.clear();
    return true;
}

std::string output_over_input(const std::string& option, const std::string& output,
                              const std::vector<std::string>& inputs)
{
    for (const std::string& input : inputs) {
        if (!input.empty() && same_file(output, input)) {
            return "panelhost: " + option + " " + quote_input(output, 120) + " is one of the run's inputs (" +
                   quote_input(input, 120) + "); it is never written over";
        }
    }
    return {};
}
