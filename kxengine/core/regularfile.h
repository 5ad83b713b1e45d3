// Opening a picture file for reading only when it is a regular file. A named
// pipe with no writer blocks whoever opens it, and a device or a folder holds
// no picture: such a path is refused from its stat, before anything opens
// it. The open itself cannot wait (O_NONBLOCK), and its descriptor is checked
// again, for a path swapped in between.
#pragma once

#include <cstdio>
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
// What the failing call's errno means for the user.
FileRefusal refusalForError(int errorNumber);

} // namespace kxengine
