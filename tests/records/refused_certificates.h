#pragma once
// Certificates the store must refuse: each asked for, none numbered, the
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

// Each asked of ask (ids: a number), which must throw RecordStoreError
// saying why.
template <class Ask>
void ExpectEachRefused(std::span<const RefusedCertificate> refused, Ask ask) {
  for (const RefusedCertificate& r : refused) {
    SCOPED_TRACE(r.reasonHas);
    try {
      ask(r.ids);
      ADD_FAILURE() << "numbered";
    } catch (const RecordStoreError& e) {
      EXPECT_NE(std::string(e.what()).find(r.reasonHas), std::string::npos) << e.what();
    }
  }
}

}  // namespace zorit::test
