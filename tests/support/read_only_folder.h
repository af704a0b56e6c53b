#pragma once
// An empty folder on a read-only file system, for tests of files that cannot
// be written: root, as the tests may run, writes into any folder whatever
// its permissions, but nobody writes onto a read-only file system. It is a
// SmallFileSystem mounted read-only, with the same rules: seen only by the
// calling thread and the threads it starts, made and destroyed by one
// thread, and mounted() false (skip_message() saying why) without the rights.
#include "support/small_file_system.h"

#include <sys/mount.h>

namespace tessivo::test {

class ReadOnlyFolder : public SmallFileSystem {
public:
    ReadOnlyFolder() : SmallFileSystem(64, {}, MS_RDONLY) {}
};

}  // namespace tessivo::test
