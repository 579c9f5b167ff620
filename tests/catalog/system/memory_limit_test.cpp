// The memory cgroup's limit, read as the system describes it: the cgroup named in
// /proc/self/cgroup, found below the mount that /proc/self/mountinfo names, with the least limit
// of it and the cgroups above it; cgroup v2 and v1.
#include "catalog/system/memory_limit.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/support/named_case.h"
#include "tests/support/test_files.h"

namespace quorvel {
namespace {

using test::TempFolder;

struct CgroupCase : test::NamedCase<CgroupCase> {
  std::string proc_cgroup;  // with MOUNT for the mount point
  std::string mountinfo;
  std::vector<std::pair<std::string, std::string>> files;  // below the mount point
  uint64_t limit;
};

class Cgroups : public testing::TestWithParam<CgroupCase> {};

std::string Replace(std::string text, const std::string& mount) {
  for (size_t at; (at = text.find("MOUNT")) != std::string::npos;) text.replace(at, 5, mount);
  return text;
}

TEST_P(Cgroups, LeastLimitOfTheCgroupAndThoseAbove) {
  const CgroupCase& c = GetParam();
  TempFolder root;
  const std::string mount = root.path() + "fs";
  for (const auto& [name, text] : c.files) {
    std::filesystem::create_directories(std::filesystem::path(mount + "/" + name).parent_path());
    root.Write("fs/" + name, text);
  }
  EXPECT_EQ(CgroupMemoryLimit(c.proc_cgroup, Replace(c.mountinfo, mount)), c.limit);
}

constexpr const char* kV2Mount =
    "25 1 0:21 / /proc rw - proc proc rw\n"
    "30 25 0:26 / MOUNT rw,nosuid - cgroup2 cgroup2 rw,nsdelegate\n";
constexpr const char* kV1Mount =
    "36 32 0:33 / MOUNT rw,relatime - cgroup cgroup rw,memory\n"
    "37 32 0:34 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n";

INSTANTIATE_TEST_SUITE_P(
    MemoryLimit, Cgroups,
    testing::Values(
        CgroupCase{"V2",
                   "0::/user/app\n",
                   kV2Mount,
                   {{"user/app/memory.max", "419430400\n"}, {"user/memory.max", "max\n"}},
                   419430400},
        CgroupCase{"V2ParentIsLess",
                   "0::/user/app\n",
                   kV2Mount,
                   {{"user/app/memory.max", "max\n"}, {"user/memory.max", "1000000\n"}},
                   1000000},
        CgroupCase{"V2NoneSet",
                   "0::/user/app\n",
                   kV2Mount,
                   {{"user/app/memory.max", "max\n"}},
                   UINT64_MAX},
        CgroupCase{"V1",
                   "4:memory:/job\n2:cpu:/\n",
                   kV1Mount,
                   {{"job/memory.limit_in_bytes", "400000000\n"},
                    {"memory.limit_in_bytes", "9223372036854771712\n"}},
                   400000000},
        // A container sees its own cgroup as the root of what is mounted.
        CgroupCase{"V1MountedBelowTheRoot",
                   "4:memory:/box/job\n",
                   "36 32 0:33 /box MOUNT rw - cgroup cgroup rw,memory\n",
                   {{"job/memory.limit_in_bytes", "123456789\n"}},
                   123456789},
        CgroupCase{"V1ElsewhereThanMounted",
                   "4:memory:/other\n",
                   "36 32 0:33 /box MOUNT rw - cgroup cgroup rw,memory\n",
                   {{"memory.limit_in_bytes", "5\n"}},
                   UINT64_MAX},
        CgroupCase{"NoMemoryController",
                   "2:cpu:/job\n",
                   kV1Mount,
                   {{"job/memory.limit_in_bytes", "5\n"}},
                   UINT64_MAX},
        CgroupCase{
            "Unreadable", "0::/user\n", kV2Mount, {{"user/memory.max", "a lot\n"}}, UINT64_MAX}),
    test::CaseName());

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
constexpr bool kAddressSanitizer = __has_feature(address_sanitizer);
#else
constexpr bool kAddressSanitizer = false;
#endif

TEST(MemoryLimit, AddressSpaceLimitCountsWhenLeast) {
  if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer's shadow memory is past any limit";
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
  const MemoryLimit free = ProcessMemoryLimit();
  EXPECT_GT(free.bytes, uint64_t{64} << 20);
  if (saved.rlim_cur == RLIM_INFINITY) {
    EXPECT_FALSE(free.address_space);
  }
  const rlim_t tight = static_cast<rlim_t>(std::min<uint64_t>(free.bytes - 1, saved.rlim_cur));
  rlimit limit = saved;
  limit.rlim_cur = tight;
  ASSERT_EQ(setrlimit(RLIMIT_AS, &limit), 0);
  const MemoryLimit bound = ProcessMemoryLimit();
  ASSERT_EQ(setrlimit(RLIMIT_AS, &saved), 0);
  EXPECT_EQ(bound.bytes, tight);
  EXPECT_TRUE(bound.address_space);
  EXPECT_GE(ThreadAddressSpace(), uint64_t{64} << 20);
}

// The heap opened ahead for a thread takes none of the memory it opens: the blocks it asks for
// are only ever written in their headers, and given back.
TEST(MemoryLimit, AnOpenedThreadHeapHoldsNoMemory) {
  auto resident = [] {
    std::ifstream statm("/proc/self/statm");
    uint64_t size = 0, pages = 0;
    statm >> size >> pages;
    return pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  };
  const uint64_t before = resident();
  uint64_t during = 0;
  std::thread([&] {
    OpenThreadHeap();
    during = resident();
  }).join();
  // Far below the 56 MiB it opens, with room for what a sanitizer keeps of each block.
  EXPECT_LT(during - std::min(during, before), uint64_t{24} << 20);
}

}  // namespace
}  // namespace quorvel
