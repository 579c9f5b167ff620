// Named table cases for parameterized tests: a case struct derives from NamedCase<Case> and
// begins its table rows with the name, which gtest prints for a failing case and CaseName puts
// into the test's name.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace quorvel::test {

template <typename Case>
struct NamedCase {
  const char* name;
  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

// The fourth argument of INSTANTIATE_TEST_SUITE_P for a table of named cases.
struct CaseName {
  template <typename Case>
  std::string operator()(const testing::TestParamInfo<Case>& param) const {
    return param.param.name;
  }
};

}  // namespace quorvel::test
