#ifndef TESTS_SUPPORT_FIXTURECACHE_H
#define TESTS_SUPPORT_FIXTURECACHE_H

#include <functional>
#include <string>
#include <vector>

// Files that take long to make (a detector learnt by make-detector takes a
// minute under the sanitizers) and that many tests start from. The first
// test process of a build tree that asks for `key` runs `make` on an empty
// directory; every later one, in this process or another (ctest runs each
// test in a process of its own), gets a copy of the files it wrote. The
// copy is made again when one of the `inputs` (the binaries and files the
// making reads) changed since. Puts the files and folders into dir (an
// empty dir only makes sure the cache is up to date, as the setup of a
// test fixture does); empty on success, else what `make` said went wrong.
std::string cachedFixture(const std::string &dir, const std::string &key,
                          const std::vector<std::string> &inputs,
                          const std::function<std::string(const std::string &dir)> &make);

#endif
