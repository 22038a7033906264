#pragma once
// Certificates the store must refuse: each asked for, none issued, the
// reason said.

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "records/record_store.h"

namespace zorit::test {

struct RefusedCertificate {
  std::vector<std::int64_t> ids;
  std::string reasonHas;  // what the refusal's text says
};

// Each asked of issue (ids: a number), which must throw RecordStoreError
// saying why.
template <class Issue>
void ExpectEachRefused(std::span<const RefusedCertificate> refused, Issue issue) {
  for (const RefusedCertificate& r : refused) {
    SCOPED_TRACE(r.reasonHas);
    try {
      issue(r.ids);
      ADD_FAILURE() << "issued";
    } catch (const RecordStoreError& e) {
      EXPECT_NE(std::string(e.what()).find(r.reasonHas), std::string::npos) << e.what();
    }
  }
}

}  // namespace zorit::test
