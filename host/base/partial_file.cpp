#include "base/partial_file.h"

#include <fcntl.h>
#include <io.h>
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
    HANDLE h = CreateFileW(wide_of(partial_).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    const int fd = h == INVALID_HANDLE_VALUE ? -1 : _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        const DWORD code = GetLastError();
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        partial_.clear();
        throw HostError("panelhost: cannot write " + quote_input(target, 120) + ": " + system_message(code));
    }
    buffer_ = std::make_unique<__gnu_cxx::stdio_filebuf<char>>(fd, std::ios::out | std::ios::binary);
    out_ = std::make_unique<std::ostream>(buffer_.get());
    if (partial_listener) partial_listener(partial_, true);
}

PartialFile::~PartialFile()
{
    if (partial_.empty()) return;
    out_.reset();
    buffer_.reset();
    DeleteFileW(wide_of(partial_).c_str());
    if (partial_listener) partial_listener(partial_, false);
}

bool PartialFile::commit(std::string& fault)
{
    const CommitLock lock;
    out_->flush();
    const bool written = out_->good() && buffer_->close() != nullptr;
    out_.reset();
    buffer_.reset();
    if (!written) {
        fault = "panelhost: cannot write " + quote_input(target_, 120) + ": " + write_failure(partial_);
        return false;
    }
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
