#include "kxengine/core/regularfile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kxengine {

namespace {

FileRefusal refusalForMode(mode_t mode)
{
    if (S_ISREG(mode)) {
        return FileRefusal::None;
    }
    if (S_ISDIR(mode)) {
        return FileRefusal::Folder;
    }
    if (S_ISFIFO(mode)) {
        return FileRefusal::NamedPipe;
    }
    if (S_ISSOCK(mode)) {
        return FileRefusal::Socket;
    }
    return FileRefusal::Device;
}

RegularFile refused(FileRefusal refusal, int systemError)
{
    RegularFile file;
    file.refusal = refusal;
    file.systemError = systemError;
    return file;
}

RegularFile refusedByError(int errorNumber)
{
    return refused(refusalForError(errorNumber), errorNumber);
}

} // namespace

FileRefusal refusalForError(int errorNumber)
{
    switch (errorNumber) {
    case 0:
        return FileRefusal::None;
    case ENOENT:
    case ENOTDIR:
        return FileRefusal::Missing;
    case EISDIR:
        return FileRefusal::Folder;
    case ELOOP:
        return FileRefusal::LinkLoop;
    case EACCES:
    case EPERM:
        return FileRefusal::NoPermission;
    case ENXIO:
    case ENODEV:
        return FileRefusal::Device;
    default:
        return FileRefusal::SystemError;
    }
}

RegularFile openRegularFile(const std::string& localName)
{
    if (localName.empty()) {
        return refusedByError(ENOENT);
    }
    struct stat status {};
    if (::stat(localName.c_str(), &status) != 0) {
        return refusedByError(errno);
    }
    if (const FileRefusal kind = refusalForMode(status.st_mode); kind != FileRefusal::None) {
        return refused(kind, 0);
    }
    int descriptor = -1;
    do {
        descriptor = ::open(localName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) {
        return refusedByError(errno);
    }
    if (::fstat(descriptor, &status) != 0) {
        const int error = errno;
        ::close(descriptor);
        return refusedByError(error);
    }
    if (const FileRefusal kind = refusalForMode(status.st_mode); kind != FileRefusal::None) {
        ::close(descriptor);
        return refused(kind, 0);
    }
    // Reads of a regular file never wait anyway; the readers expect the
    // plain blocking kind.
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags >= 0) {
        ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
    }
    RegularFile file;
    file.descriptor = descriptor;
    file.size = static_cast<long long>(status.st_size);
    return file;
}

std::FILE* openRegularFileStream(const std::string& localName)
{
    const RegularFile file = openRegularFile(localName);
    if (file.descriptor < 0) {
        return nullptr;
    }
    std::FILE* stream = ::fdopen(file.descriptor, "rb");
    if (!stream) {
        ::close(file.descriptor);
    }
    return stream;
}

} // namespace kxengine
