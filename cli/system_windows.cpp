#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <mutex>
#include <thread>

#include "system.h"

namespace orvalt::cli::system {

namespace {

std::wstring wide(const std::string &text) {
    if (text.empty()) return {};
    int n =
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

std::string utf8(const wchar_t *text) {
    int n = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    out.pop_back();  // the converted NUL
    return out;
}

// errno for the last failed Windows call, for strerror's messages.
int lastErrno() {
    switch (::GetLastError()) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return EACCES;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        default:
            return EIO;
    }
}

bool failWithLastError() {
    errno = lastErrno();
    return false;
}

FileInfo fromStat(const struct _stat64 &st) {
    return FileInfo{.directory = (st.st_mode & _S_IFMT) == _S_IFDIR,
                    .regular = (st.st_mode & _S_IFMT) == _S_IFREG,
                    .size = st.st_size,
                    .mode = static_cast<int>(st.st_mode & 0777),
                    .modified = static_cast<std::int64_t>(st.st_mtime) * 1000000000};
}

HANDLE handleOf(int fd) {
    return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

}  // namespace

const char kPathSeparators[] = "/\\";

std::vector<std::string> start(int, char **) {
    for (int fd : {kStdin, kStdout, kStderr}) {
        // A standard handle the parent did not give: NUL in its place, so
        // that the output file cannot become descriptor 2.
        if (::_get_osfhandle(fd) < 0) {
            int got = ::_wopen(L"NUL", _O_RDWR | _O_BINARY | _O_NOINHERIT);
            if (got >= 0 && got != fd) {
                ::_dup2(got, fd);
                ::_close(got);
            }
        }
        ::_setmode(fd, _O_BINARY);
    }
    // The wide command line holds the names as typed, whatever the console's
    // code page (an OEM one, or 65001 for UTF-8); argv would have lost every
    // character outside the ANSI code page.
    std::vector<std::string> args;
    int count = 0;
    wchar_t **wargv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!wargv) return args;
    for (int i = 1; i < count; ++i) args.push_back(utf8(wargv[i]));
    ::LocalFree(wargv);
    return args;
}

bool crlfByDefault() {
    return true;
}

int availableCores() {
    DWORD_PTR process = 0, system = 0;
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0)
        return std::popcount(static_cast<unsigned long long>(process));
    unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? static_cast<int>(n) : 1;
}

bool info(const std::string &path, FileInfo &out) {
    struct _stat64 st;
    if (::_wstat64(wide(path).c_str(), &st) != 0) return false;
    out = fromStat(st);
    return true;
}

bool info(int fd, FileInfo &out) {
    struct _stat64 st;
    if (::_fstat64(fd, &st) != 0) return false;
    out = fromStat(st);
    return true;
}

bool readable(const std::string &path) {
    return ::_waccess(wide(path).c_str(), 4) == 0;
}

std::int64_t position(int fd) {
    // The C library "seeks" on pipes and consoles too; only a file has a
    // position that means anything.
    if (::GetFileType(handleOf(fd)) != FILE_TYPE_DISK) return -1;
    return ::_lseeki64(fd, 0, SEEK_CUR);
}

int openRead(const std::string &path) {
    return ::_wopen(wide(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

int openWrite(const std::string &path) {
    return ::_wopen(wide(path).c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
}

std::ptrdiff_t read(int fd, char *data, std::size_t size) {
    return ::_read(fd, data, static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX)));
}

// The C library's descriptors share one file position, so parts of a file
// are not read side by side here: the reader streams it.
const bool kReadAt = false;

std::ptrdiff_t readAt(int, char *, std::size_t, std::uint64_t) {
    errno = ENOSYS;
    return -1;
}

bool seek(int fd, std::uint64_t offset) {
    return ::_lseeki64(fd, static_cast<__int64>(offset), SEEK_SET) >= 0;
}

int duplicate(int fd) {
    return ::_dup(fd);
}

std::ptrdiff_t write(int fd, const char *data, std::size_t size) {
    return ::_write(fd, data, static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX)));
}

bool close(int fd) {
    return ::_close(fd) == 0;
}

bool sync(int fd) {
    return ::_commit(fd) == 0;
}

bool mayFollow(const std::string &, const std::string &, std::string &) {
    // Windows has no sticky world-writable folders, and only administrators
    // may create symbolic links by default: no other user can plant one
    // where orvalt writes.
    return true;
}

int createUnnamed(const std::string &) {
    // Windows cannot give an open file a name later: the named file it is.
    errno = EOPNOTSUPP;
    return -1;
}

bool linkUnnamed(int, const std::string &) {
    errno = EOPNOTSUPP;
    return false;
}

int createNew(const std::string &name) {
    // Sharing for deletion lets an interrupt remove the file while it is
    // still open.
    HANDLE h = ::CreateFileW(wide(name).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                             nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        errno = ::GetLastError() == ERROR_FILE_EXISTS ? EEXIST : lastErrno();
        return -1;
    }
    int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(h);
        ::DeleteFileW(wide(name).c_str());
        errno = EMFILE;
    }
    return fd;
}

namespace {
// A byte far past any real file's end: locking it blocks no read or write.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;

bool lock(HANDLE h, DWORD flags) {
    OVERLAPPED at{};
    at.OffsetHigh = kLockOffsetHigh;
    return ::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | flags, 0, 1, 0, &at) != 0;
}
}  // namespace

bool hold(int fd) {
    const auto h = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    return (h != INVALID_HANDLE_VALUE && lock(h, 0)) || failWithLastError();
}

void removeAbandoned(const std::string &directory, const std::string &prefix,
                     std::size_t suffixLength, std::uint32_t) {
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileW(wide(directory + prefix + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    std::vector<std::string> names;
    do {
        const std::string name = utf8(found.cFileName);
        if (name.size() == prefix.size() + suffixLength && name.starts_with(prefix) &&
            (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ==
                0)
            names.push_back(name);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    for (const std::string &name : names) {
        const std::wstring path = wide(directory + name);
        HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (h == INVALID_HANDLE_VALUE) continue;
        // The lock taken proves its run is gone.
        const bool abandoned = lock(h, LOCKFILE_FAIL_IMMEDIATELY);
        ::CloseHandle(h);
        if (abandoned) ::DeleteFileW(path.c_str());
    }
}

bool setOwner(int, const FileInfo &) {
    // A replaced file takes the access rights of its folder, as every
    // Windows program's new file does; there are no owner bits to copy.
    return true;
}

bool setMode(int, int) {
    // No permission bits to copy either.
    return true;
}

bool replace(const std::string &from, const std::string &to) {
    if (::MoveFileExW(wide(from).c_str(), wide(to).c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    return failWithLastError();
}

void syncDirectory(const std::string &) {
    // MOVEFILE_WRITE_THROUGH already waited for the rename to reach the disk.
}

bool remove(const std::string &path) {
    return ::_wunlink(wide(path).c_str()) == 0;
}

std::string resolve(const std::string &path) {
    HANDLE h =
        ::CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return path;
    std::wstring final(MAX_PATH, L'\0');
    DWORD n = ::GetFinalPathNameByHandleW(h, final.data(), static_cast<DWORD>(final.size()), 0);
    if (n >= final.size()) {
        final.resize(n);
        n = ::GetFinalPathNameByHandleW(h, final.data(), static_cast<DWORD>(final.size()), 0);
    }
    ::CloseHandle(h);
    if (n == 0 || n >= final.size()) return path;
    final.resize(n);
    // Back from the "\\?\" form to the one every program takes.
    if (final.starts_with(L"\\\\?\\UNC\\"))
        final = L"\\" + final.substr(7);
    else if (final.starts_with(L"\\\\?\\"))
        final = final.substr(4);
    return utf8(final.c_str());
}

int newFileMode() {
    return 0666;
}

bool isTerminal(int fd) {
    HANDLE h = handleOf(fd);
    DWORD mode = 0;
    if (!::GetConsoleMode(h, &mode)) return false;
    // The console's input, where a person types (its mode bits mean other
    // things than an output's).
    CONSOLE_SCREEN_BUFFER_INFO csbi;
    if (!::GetConsoleScreenBufferInfo(h, &csbi)) return true;
    // The bar redraws itself with VT escape sequences, which a console
    // understands once asked to (Windows 10 on).
    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
           ::SetConsoleMode(h, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

int terminalWidth(int fd) {
    CONSOLE_SCREEN_BUFFER_INFO csbi;
    if (::GetConsoleScreenBufferInfo(handleOf(fd), &csbi)) {
        int columns = csbi.srWindow.Right - csbi.srWindow.Left + 1;
        if (columns >= 20) return columns;
    }
    return 80;
}

// Console control events arrive on a thread of their own, through a
// handler that takes no context: the guard that is alive registers itself.
// A Ctrl-C that the parent made ignored (SetConsoleCtrlHandler(NULL, TRUE),
// which children inherit) never reaches the handlers: Windows keeps it
// ignored by itself.
struct InterruptGuard::State {
    std::string path;
};

namespace {
std::mutex guardMutex;
InterruptGuard::State *guardState = nullptr;

BOOL WINAPI onConsoleEvent(DWORD) {
    // Never given back: the process ends holding it, so no other thread can
    // create a name after this one was removed.
    guardMutex.lock();
    if (guardState && !guardState->path.empty()) ::DeleteFileW(wide(guardState->path).c_str());
    // End as Windows ends a program that leaves the event to it, with the
    // status that tells the caller the run was interrupted (Wine's own
    // default ends with 0). At once: the other threads may hold locks that
    // an orderly exit would wait for.
    ::TerminateProcess(::GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    return TRUE;
}
}  // namespace

InterruptGuard::InterruptGuard() : state_(std::make_unique<State>()) {
    std::lock_guard lock(guardMutex);
    guardState = state_.get();
    ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

InterruptGuard::~InterruptGuard() {
    ::SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    std::lock_guard lock(guardMutex);
    guardState = nullptr;
}

void InterruptGuard::change(const std::function<std::string()> &step) {
    std::lock_guard lock(guardMutex);
    state_->path = step();
}

}  // namespace orvalt::cli::system
