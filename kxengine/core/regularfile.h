// Opening a picture file for reading only when it is a regular file. A named
// pipe with no writer blocks whoever opens it, and a device or a folder holds
// no picture: such a path is refused from its stat, before anything opens
// it. The open itself cannot wait (O_NONBLOCK), and its descriptor is checked
// again, for a path swapped in between.
//
// A file to be written is judged the same way: resolveWriteTarget follows the
// links of its name to what would be replaced, and only a regular file (or
// nothing yet) may be.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace kxengine {

// Why a path gives no regular file to read.
enum class FileRefusal {
    None,
    Missing,       // no such file, or a folder on the way is not one
    Folder,
    NamedPipe,
    Device,
    Socket,
    LinkLoop,      // too many symbolic links (a loop)
    OpenFileLink,  // a link of /proc that stands for a file a program has open
    NoPermission,
    SystemError,   // any other error of the system; systemError tells which
};

struct RegularFile {
    // Open for reading (blocking reads, close-on-exec); -1 when refused.
    int descriptor = -1;
    FileRefusal refusal = FileRefusal::None;
    // errno of the call that failed; 0 when the kind of file refused it.
    int systemError = 0;
    long long size = 0;
};

// localName is the name in the file system's encoding. The caller closes
// the descriptor.
RegularFile openRegularFile(const std::string& localName);
// The same as a stdio stream ("rb"); null when refused.
std::FILE* openRegularFileStream(const std::string& localName);
struct WriteTarget {
    // The name to write, every symbolic link of the last part followed;
    // empty when refused.
    std::string localName;
    FileRefusal refusal = FileRefusal::None;
    int systemError = 0;
    // A regular file is there now (and would be replaced).
    bool exists = false;
};

// What writing localName would replace: nothing yet, or a regular file.
// Anything else is refused (a named pipe, a device, a socket, a folder, a
// loop of links, a link of /proc that stands for an open file, whatever its
// target). A folder on the way that is missing is left to the writer to
// report.
WriteTarget resolveWriteTarget(const std::string& localName);

// Which file a name or descriptor stands for, and as of when: two stamps
// differ when the name now leads to another file or the file was written.
struct FileStamp {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    long long size = 0;
    long long modifiedSeconds = 0;
    long long modifiedNanoseconds = 0;

    bool operator==(const FileStamp& other) const
    {
        return device == other.device && inode == other.inode && size == other.size
               && modifiedSeconds == other.modifiedSeconds && modifiedNanoseconds == other.modifiedNanoseconds;
    }
    bool operator!=(const FileStamp& other) const { return !(*this == other); }
};

// Empty when the call fails. fileStampAt follows links.
std::optional<FileStamp> fileStampOf(int descriptor);
std::optional<FileStamp> fileStampAt(const std::string& localName);

// What the failing call's errno means for the user.
FileRefusal refusalForError(int errorNumber);

} // namespace kxengine
