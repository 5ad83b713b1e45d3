/*
 * Opens files for reading and resolves names for writing, letting only regular files through (or,
 * for writing, a name not yet taken), and takes stamps that show whether a file has changed. Both
 * paths sort a stat's mode bits with one classifier and turn errno into a refusal with another,
 * and report the outcome in a result struct. A reader receives an open descriptor, while a writer
 * receives only a name, so nothing is held open between resolving and writing.
 */
#include "kxengine/core/regularfile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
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
    // Character and block devices end up here, as does any type not tested above.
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

// The file system /proc lives on: its links (/proc/self/fd/N) lead to open
// files, pipes and sockets, not to names.
constexpr long procFileSystem = 0x9fa0;

// "a" gives ".", "/a" gives "/" and "/b/a" gives "/b". The root is a case of its own because
// cutting at slash 0 would leave an empty name.
std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

WriteTarget writeRefused(FileRefusal refusal, int systemError)
{
    WriteTarget target;
    target.refusal = refusal;
    target.systemError = systemError;
    return target;
}

// The text of the link at path, or empty with errno set.
std::string linkText(const std::string& path)
{
    std::string text(256, '\0');
    for (;;) {
        const ssize_t length = ::readlink(path.c_str(), &text[0], text.size());
        if (length < 0) {
            return std::string();
        }
        // readlink cuts long text off without an error and adds no terminator, so a result that
        // fills the buffer may be incomplete. A target of exactly 256 bytes is therefore read
        // again with 512.
        if (static_cast<std::size_t>(length) < text.size()) {
            text.resize(static_cast<std::size_t>(length));
            return text;
        }
        text.resize(text.size() * 2);
    }
}

FileStamp stampOf(const struct stat& status)
{
    FileStamp stamp;
    stamp.device = static_cast<unsigned long long>(status.st_dev);
    stamp.inode = static_cast<unsigned long long>(status.st_ino);
    stamp.size = static_cast<long long>(status.st_size);
    stamp.modifiedSeconds = static_cast<long long>(status.st_mtim.tv_sec);
    stamp.modifiedNanoseconds = static_cast<long long>(status.st_mtim.tv_nsec);
    return stamp;
}

} // namespace

std::optional<FileStamp> fileStampOf(int descriptor)
{
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        return std::nullopt;
    }
    return stampOf(status);
}

std::optional<FileStamp> fileStampAt(const std::string& localName)
{
    struct stat status {};
    if (::stat(localName.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return stampOf(status);
}

// Follows the links one per pass with lstat, because the caller needs the name at the end of the
// chain and stat would give only its status. Links among the folders on the way are left to the
// system.
WriteTarget resolveWriteTarget(const std::string& localName)
{
    // The system's own bound on the links of one lookup.
    constexpr int mostLinks = 40;
    if (localName.empty()) {
        return writeRefused(FileRefusal::Missing, ENOENT);
    }
    std::string path = localName;
    for (int links = 0;; ++links) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0) {
            const int error = errno;
            if (error != ENOENT) {
                return writeRefused(refusalForError(error), error);
            }
            // A name that does not exist is a valid target, whether it was given directly or
            // reached through a dangling link; exists stays false.
            WriteTarget target;
            target.localName = path;
            return target;
        }
        if (!S_ISLNK(status.st_mode)) {
            if (const FileRefusal kind = refusalForMode(status.st_mode); kind != FileRefusal::None) {
                return writeRefused(kind, 0);
            }
            WriteTarget target;
            target.localName = path;
            target.exists = true;
            return target;
        }
        // Forty links are followed and a forty-first is refused, which also ends a loop such as a
        // to b to a.
        if (links == mostLinks) {
            return writeRefused(FileRefusal::LinkLoop, ELOOP);
        }
        const std::string folder = folderOf(path);
        struct statfs fileSystem {};
        // The folder is what gets tested, since it holds the link itself. If statfs fails, the
        // walk simply goes on.
        if (::statfs(folder.c_str(), &fileSystem) == 0 && static_cast<long>(fileSystem.f_type) == procFileSystem) {
            return writeRefused(FileRefusal::OpenFileLink, 0);
        }
        const std::string text = linkText(path);
        if (text.empty()) {
            const int error = errno;
            return writeRefused(refusalForError(error), error);
        }
        // A relative target counts from the link's own folder, not the working directory: a link
        // /a/b with the text ../c leads to /a/../c.
        path = text[0] == '/' ? text : folder + "/" + text;
    }
}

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
        // O_NOCTTY keeps a terminal swapped in after the stat from becoming the controlling one.
        // An open interrupted by a signal is tried again.
        descriptor = ::open(localName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) {
        return refusedByError(errno);
    }
    // This overwrites the earlier status, so the kind and size used below belong to the opened
    // file and not to what the name led to before.
    if (::fstat(descriptor, &status) != 0) {
        // close may set errno itself, so the value is saved first.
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
    // On success the stream owns the descriptor and fclose closes it. When fdopen fails, ownership
    // stays here, so it must be closed by hand.
    std::FILE* stream = ::fdopen(file.descriptor, "rb");
    if (!stream) {
        ::close(file.descriptor);
    }
    return stream;
}

} // namespace kxengine
