/*
 * gio-files.cpp --
 *
 *	Reference program of bench/vfs.tcl: what a C++ program on GIO does
 *	for the work that vokil::file does, timed inside the program so that
 *	starting it is not counted.
 *
 *	    gio-files read FILE PIECE	reads FILE in PIECE-byte reads
 *	    gio-files sysread FILE PIECE	the same with read(2) into one
 *					buffer: the page cache's limit
 *	    gio-files list DIR		enumerates DIR, names only
 *
 *	Prints the seconds the work took, then the bytes or entries seen.
 */

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include <gio/gio.h>

namespace {

int
fail(
    const char *what,		/* the step that failed */
    GError *error)		/* GIO's reason */
{
    std::fprintf(stderr, "gio-files: %s: %s\n", what,
	    error ? error->message : "failed");
    g_clear_error(&error);
    return 1;
}

int
readFile(
    const char *path,		/* the file */
    gsize piece)		/* bytes per read */
{
    GError *error = nullptr;
    GFile *file = g_file_new_for_path(path);
    std::vector<char> buffer(piece);
    gint64 start = g_get_monotonic_time();
    GFileInputStream *in = g_file_read(file, nullptr, &error);
    if (in == nullptr) {
	return fail("open", error);
    }
    guint64 total = 0;
    for (;;) {
	gssize got = g_input_stream_read(G_INPUT_STREAM(in), buffer.data(),
		piece, nullptr, &error);
	if (got < 0) {
	    return fail("read", error);
	}
	if (got == 0) {
	    break;
	}
	total += got;
    }
    g_input_stream_close(G_INPUT_STREAM(in), nullptr, nullptr);
    gint64 end = g_get_monotonic_time();
    g_object_unref(in);
    g_object_unref(file);
    std::printf("%.6f %" G_GUINT64_FORMAT "\n", (end - start) / 1e6, total);
    return 0;
}

/*
 * The least a reader can do: read(2) into the same buffer until the end,
 * so the kernel's copy out of the page cache is all the work.
 */
int
sysreadFile(
    const char *path,		/* the file */
    std::size_t piece)		/* bytes per read */
{
    std::vector<char> buffer(piece);
    gint64 start = g_get_monotonic_time();
    int fd = open(path, O_RDONLY);
    if (fd < 0) {
	std::perror("gio-files: open");
	return 1;
    }
    guint64 total = 0;
    for (;;) {
	ssize_t got = read(fd, buffer.data(), piece);
	if (got < 0 && errno == EINTR) {
	    continue;
	}
	if (got < 0) {
	    std::perror("gio-files: read");
	    return 1;
	}
	if (got == 0) {
	    break;
	}
	total += got;
    }
    close(fd);
    gint64 end = g_get_monotonic_time();
    std::printf("%.6f %" G_GUINT64_FORMAT "\n", (end - start) / 1e6, total);
    return 0;
}

int
listDir(
    const char *path)		/* the directory */
{
    GError *error = nullptr;
    GFile *dir = g_file_new_for_path(path);
    gint64 start = g_get_monotonic_time();
    GFileEnumerator *e = g_file_enumerate_children(dir,
	    G_FILE_ATTRIBUTE_STANDARD_NAME, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS,
	    nullptr, &error);
    if (e == nullptr) {
	return fail("enumerate", error);
    }
    guint64 count = 0;
    for (;;) {
	GFileInfo *info = g_file_enumerator_next_file(e, nullptr, &error);
	if (info == nullptr) {
	    if (error != nullptr) {
		return fail("next", error);
	    }
	    break;
	}
	count++;
	g_object_unref(info);
    }
    g_file_enumerator_close(e, nullptr, nullptr);
    gint64 end = g_get_monotonic_time();
    g_object_unref(e);
    g_object_unref(dir);
    std::printf("%.6f %" G_GUINT64_FORMAT "\n", (end - start) / 1e6, count);
    return 0;
}

} // namespace

int
main(
    int argc,			/* number of arguments */
    char **argv)		/* the arguments */
{
    if (argc == 4 && std::strcmp(argv[1], "read") == 0) {
	return readFile(argv[2], std::strtoul(argv[3], nullptr, 10));
    }
    if (argc == 4 && std::strcmp(argv[1], "sysread") == 0) {
	return sysreadFile(argv[2], std::strtoul(argv[3], nullptr, 10));
    }
    if (argc == 3 && std::strcmp(argv[1], "list") == 0) {
	return listDir(argv[2]);
    }
    std::fprintf(stderr, "usage: gio-files read|sysread FILE PIECE | list DIR\n");
    return 2;
}
