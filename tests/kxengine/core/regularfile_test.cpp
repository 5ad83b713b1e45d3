// Opening only regular files: each kind of path and what it is refused as,
// a named pipe refused without waiting for a writer, and a file the reader
// may not read (in a child process that has given up root's rights).
#include "kxengine/core/regularfile.h"

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/unwrittenfifo.h"

using namespace kxengine;

namespace {

// Creates the file or empties an existing one in place, so a second call with the same name
// rewrites that file instead of replacing it. A failed open is recorded as a test failure, yet the
// path is still returned.
std::string writeFile(const QTemporaryDir& folder, const char* name, const std::string& bytes)
{
    const std::string path = folder.filePath(name).toStdString();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    EXPECT_NE(file, nullptr) << path;
    if (file) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    return path;
}

// A socket bound to path; the descriptor stays open for the test.
int boundSocket(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must be shorter than sun_path: the address starts out all zeros, so at least one
    // zero is left after the copied name to end it.
    if (fd < 0 || path.size() >= sizeof(address.sun_path)) {
        return -1;
    }
    // std::string::copy adds no terminator; the zeroed address supplies it.
    path.copy(address.sun_path, path.size());
    // Binding is what creates the socket's entry in the folder, so neither listen nor a peer is
    // needed for the path to lead to a socket.
    return ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 ? fd : -1;
}

} // namespace

// Runs one table of paths through both openRegularFile and openRegularFileStream, so that the two
// agree on what opens and what is refused.
TEST(RegularFileTest, EachKindOfPathOpensOrIsRefusedAsWhatItIs)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string photo = writeFile(folder, "photo.jpg", "twelve bytes");
    const std::string empty = writeFile(folder, "empty.jpg", "");
    const std::string base = folder.path().toStdString() + "/";
    ASSERT_EQ(::mkdir((base + "folder.jpg").c_str(), 0755), 0);
    // symlink does not look at its target, so the first link can name a second that is made only
    // on the next line. Relative targets are resolved from the link's own folder.
    ASSERT_EQ(::symlink("loop-b.jpg", (base + "loop-a.jpg").c_str()), 0);
    ASSERT_EQ(::symlink("loop-a.jpg", (base + "loop-b.jpg").c_str()), 0);
    ASSERT_EQ(::symlink("photo.jpg", (base + "link.jpg").c_str()), 0);
    // No file named gone.jpg is created, so following this link ends in ENOENT, just like a name
    // that is missing itself.
    ASSERT_EQ(::symlink("gone.jpg", (base + "dangling.jpg").c_str()), 0);
    const int socket = boundSocket(base + "socket.jpg");
    ASSERT_GE(socket, 0);

    // systemError is the errno expected with the refusal. It stays 0 for the folder, the socket
    // and the device, which are refused for their kind and not for a reported error. The size
    // column is compared only for paths that open.
    const struct {
        const char* name;
        std::string path;
        FileRefusal refusal;
        int systemError;
        long long size;
    } cases[] = {
        {"a regular file", photo, FileRefusal::None, 0, 12},
        {"an empty file opens (its size says it is empty)", empty, FileRefusal::None, 0, 0},
        {"a link to a regular file", base + "link.jpg", FileRefusal::None, 0, 12},
        {"a missing file", base + "missing.jpg", FileRefusal::Missing, ENOENT, 0},
        {"a path through a file", photo + "/inside.jpg", FileRefusal::Missing, ENOTDIR, 0},
        {"a dangling link", base + "dangling.jpg", FileRefusal::Missing, ENOENT, 0},
        {"the empty name", "", FileRefusal::Missing, ENOENT, 0},
        {"a folder", base + "folder.jpg", FileRefusal::Folder, 0, 0},
        {"a loop of links", base + "loop-a.jpg", FileRefusal::LinkLoop, ELOOP, 0},
        {"a socket", base + "socket.jpg", FileRefusal::Socket, 0, 0},
        {"a device", "/dev/null", FileRefusal::Device, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RegularFile file = openRegularFile(c.path);
        EXPECT_EQ(file.refusal, c.refusal);
        EXPECT_EQ(file.systemError, c.systemError);
        // A refusal must hand over no descriptor, so there is nothing to close, and the stream
        // form must give null. The rest of the loop needs an open file.
        if (c.refusal != FileRefusal::None) {
            EXPECT_EQ(file.descriptor, -1);
            EXPECT_EQ(openRegularFileStream(c.path), nullptr);
            continue;
        }
        // An assertion, because the flag checks and the read below mean nothing on a descriptor of
        // -1.
        ASSERT_GE(file.descriptor, 0);
        EXPECT_EQ(file.size, c.size);
        // Opening without waiting on a pipe calls for O_NONBLOCK, but the caller must get a
        // descriptor with that flag off.
        EXPECT_EQ(::fcntl(file.descriptor, F_GETFL) & O_NONBLOCK, 0) << "reads block as usual";
        // Close-on-exec keeps the descriptor from leaking into a program started later by this
        // process.
        EXPECT_NE(::fcntl(file.descriptor, F_GETFD) & FD_CLOEXEC, 0);
        char bytes[16] = {};
        // The buffer of 16 is larger than the longest file here, so one read returns the whole
        // content: 12 for the photo, and 0, meaning end of file, for the empty one.
        EXPECT_EQ(::read(file.descriptor, bytes, sizeof(bytes)), c.size);
        ::close(file.descriptor);
        // The stream comes from a second, separate open by path; fclose releases its descriptor
        // too.
        std::FILE* stream = openRegularFileStream(c.path);
        ASSERT_NE(stream, nullptr);
        std::fclose(stream);
    }
    ::close(socket);
}

// A plain read-only open of a named pipe sleeps until somebody opens it for writing, and here
// nobody does. Both ways of opening must come back by themselves and report the pipe.
TEST(RegularFileTest, ANamedPipeIsRefusedWithoutWaitingForAWriter)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    UnwrittenFifo fifo(folder.filePath("photo.jpg").toStdString());
    ASSERT_TRUE(fifo.exists());
    RegularFile file;
    // Starts as a non-null marker that is never dereferenced, so the null check at the end proves
    // that the call really returned null.
    std::FILE* stream = reinterpret_cast<std::FILE*>(1);
    // Both opens run inside the measured lambda, and their results are kept outside it to be
    // checked once it is known that neither waited.
    EXPECT_FALSE(fifo.blockedDuring([&] {
        file = openRegularFile(folder.filePath("photo.jpg").toStdString());
        stream = openRegularFileStream(folder.filePath("photo.jpg").toStdString());
    }));
    EXPECT_EQ(file.refusal, FileRefusal::NamedPipe);
    EXPECT_EQ(file.descriptor, -1);
    EXPECT_EQ(stream, nullptr);
}

// The permission check needs a reader without root's rights. Those rights cannot be taken back
// once given up, so a forked child drops them and reports through its exit code, while the parent
// keeps its own and can still remove the folder.
TEST(RegularFileTest, AFileTheReaderMayNotReadIsRefusedAsSuch)
{
    // Root reads every file: the open runs in a child that has become nobody.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // QTemporaryDir makes a folder only its owner may enter. Without search permission for others,
    // the child would get EACCES from the folder and the file's own mode would go untested.
    ASSERT_EQ(::chmod(folder.path().toLocal8Bit().constData(), 0755), 0);
    const std::string locked = writeFile(folder, "locked.jpg", "secret");
    ASSERT_EQ(::chmod(locked.c_str(), 0600), 0);
    // Without root the child remains the file's owner, whom mode 0600 still lets read, so the
    // owner's bits are removed as well.
    if (::getuid() != 0) {
        ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first: after setuid the process would no longer have the right to change
        // its group.
        if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            ::_exit(100);
        }
        // The verdict leaves through _exit, 0 for the expected refusal and 1 for anything else.
        // _exit runs no destructors, so the child's copy of the QTemporaryDir does not delete the
        // folder the parent is still using.
        const RegularFile file = openRegularFile(locked);
        ::_exit(file.refusal == FileRefusal::NoPermission && file.systemError == EACCES && file.descriptor < 0 ? 0
                                                                                                             : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit code has a meaning only if the child ended by itself; one killed by a signal stops
    // the test here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "100: the child could not give up root";
}

// Checks the mapping from errno to refusal on bare numbers, which reaches errors that are hard to
// provoke with real files, such as EIO. Several errors may share one refusal: ENOENT and ENOTDIR
// both mean Missing, and EACCES and EPERM both mean NoPermission.
TEST(RegularFileTest, ErrorsMeanWhatTheUserIsTold)
{
    const struct {
        int error;
        FileRefusal refusal;
    } cases[] = {
        {0, FileRefusal::None},           {ENOENT, FileRefusal::Missing},      {ENOTDIR, FileRefusal::Missing},
        {EISDIR, FileRefusal::Folder},    {ELOOP, FileRefusal::LinkLoop},      {EACCES, FileRefusal::NoPermission},
        {EPERM, FileRefusal::NoPermission}, {ENXIO, FileRefusal::Device},      {EIO, FileRefusal::SystemError},
        {ENAMETOOLONG, FileRefusal::SystemError},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(refusalForError(c.error), c.refusal) << c.error;
    }
}

// What writing a name would replace: its links followed to a regular file or
// to no file yet; anything else refused as what it is.
TEST(RegularFileTest, AWriteTargetIsARegularFileOrNothingYet)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string base = folder.path().toStdString() + "/";
    const std::string photo = writeFile(folder, "photo.png", "bytes");
    ASSERT_EQ(::mkdir((base + "sub").c_str(), 0755), 0);
    // The target is relative to sub, not to the folder above it: from sub, "../photo.png" reaches
    // the photo. A resolver that took it from the starting link's folder would miss the file.
    ASSERT_EQ(::symlink("../photo.png", (base + "sub/up.png").c_str()), 0);
    // Two steps to the photo: chain.png leads to sub/up.png, which leads to ../photo.png. Each
    // target is joined to the folder of the link that holds it, so the expected name is
    // sub/../photo.png, with the ".." left in.
    ASSERT_EQ(::symlink("sub/up.png", (base + "chain.png").c_str()), 0);
    ASSERT_EQ(::symlink("new.png", (base + "dangling.png").c_str()), 0);
    ASSERT_EQ(::mkfifo((base + "pipe.png").c_str(), 0644), 0);
    ASSERT_EQ(::symlink("pipe.png", (base + "to-pipe.png").c_str()), 0);
    ASSERT_EQ(::symlink("loop-b.png", (base + "loop-a.png").c_str()), 0);
    ASSERT_EQ(::symlink("loop-a.png", (base + "loop-b.png").c_str()), 0);
    // This entry of /proc stands for whatever the process has open as descriptor 0, so it is
    // refused as a link to an open file and not followed to a name to write.
    ASSERT_EQ(::symlink("/proc/self/fd/0", (base + "stdin.png").c_str()), 0);
    const int socket = boundSocket(base + "socket.png");
    ASSERT_GE(socket, 0);

    const struct {
        const char* name;
        std::string path;
        FileRefusal refusal;
        // The name written (empty when refused) and whether a file is there.
        std::string written;
        // False both for a refused path and for a name that is free to be created; the refusal
        // tells these two apart.
        bool exists;
    } cases[] = {
        {"a regular file", photo, FileRefusal::None, photo, true},
        {"no file yet", base + "new.png", FileRefusal::None, base + "new.png", false},
        {"two links, the second relative to its own folder", base + "chain.png", FileRefusal::None,
         base + "sub/../photo.png", true},
        {"a link to no file yet: the file it names", base + "dangling.png", FileRefusal::None, base + "new.png", false},
        {"a named pipe", base + "pipe.png", FileRefusal::NamedPipe, "", false},
        {"a link to a named pipe", base + "to-pipe.png", FileRefusal::NamedPipe, "", false},
        {"a folder", base + "sub", FileRefusal::Folder, "", false},
        {"a socket", base + "socket.png", FileRefusal::Socket, "", false},
        {"a loop of links", base + "loop-a.png", FileRefusal::LinkLoop, "", false},
        {"a link to an open file of /proc", base + "stdin.png", FileRefusal::OpenFileLink, "", false},
        {"an empty name", "", FileRefusal::Missing, "", false},
    };
    for (const auto& c : cases) {
        // Only the path is resolved here. new.png is named by two rows, directly and through
        // dangling.png, and both expect it not to exist.
        const WriteTarget target = resolveWriteTarget(c.path);
        EXPECT_EQ(target.refusal, c.refusal) << c.name;
        EXPECT_EQ(target.localName, c.written) << c.name;
        EXPECT_EQ(target.exists, c.exists) << c.name;
    }
    ::close(socket);
}

// A stamp tells the file apart from one put in its place and from itself
// once written.
TEST(RegularFileTest, AStampChangesWithTheFileANameLeadsTo)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string path = writeFile(folder, "photo.jpg", "first");
    const std::optional<FileStamp> first = fileStampAt(path);
    ASSERT_TRUE(first.has_value());
    // Stamping an untouched file twice must give equal stamps, or every later comparison would
    // report a change.
    EXPECT_EQ(fileStampAt(path), first);
    // Keeps the first file alive after its name is taken over below, so that it can still be
    // stamped through the descriptor.
    const int descriptor = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(descriptor, 0);
    // A stamp taken by name and one taken by descriptor must be comparable, so a caller can check
    // that an open file is still the one its name leads to.
    EXPECT_EQ(fileStampOf(descriptor), first);

    const std::string other = writeFile(folder, "other.jpg", "other");
    // The rename puts another file under the same name. Both texts are five bytes long, so size
    // alone could not tell the files apart.
    ASSERT_EQ(::rename(other.c_str(), path.c_str()), 0);
    EXPECT_NE(fileStampAt(path), first);
    // The descriptor still reads the first file, as it was.
    EXPECT_EQ(fileStampOf(descriptor), first);
    ::close(descriptor);

    // These two writes go to the same file in place. The content grows from 12 to 13 bytes, so the
    // versions differ in length even if they are written within one clock tick.
    writeFile(folder, "photo.jpg", "grown longer");
    const std::optional<FileStamp> rewritten = fileStampAt(path);
    writeFile(folder, "photo.jpg", "grown longer!");
    EXPECT_NE(fileStampAt(path), rewritten);
    EXPECT_EQ(fileStampAt(folder.filePath("missing").toStdString()), std::nullopt);
}
