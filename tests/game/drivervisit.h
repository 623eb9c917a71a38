// A whole visit through the real port layer and either driver, over one
// fake host link on COM1: the test's parameter is true for the FOSSIL
// driver, false for INTERNAL.  The caller is John Smith, remote at 38400
// with ten hours, on node 1 with one turn; controlLines go into the control
// file after that.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "comm/driverport.h"
#include "game/game.h"
#include "support/fakes/fakeserial.h"
#include "support/visitrig.h"

namespace tolvo {

class DriverVisit : public ::testing::TestWithParam<bool>, protected VisitRig {
 protected:
  explicit DriverVisit(const std::string& controlLines = "") {
    fake.process.args = {"1"};
    fake.files.files["Tolvo1.CTL"] = "BBSTYPE DOORSYS\r\nTURNS 1\r\n" + controlLines +
                                     (GetParam() ? "" : "INTERNAL\r\n");
    const char* lines[] = {"COM1:", "38400", "8", "1", "38400", "Y", "Y", "Y", "Y", "John Smith",
                           "Town", "555", "555", "PASS", "100", "5", "01-01-26", "3600", "600",
                           "GR"};
    for (const char* l : lines) fake.files.files["DOOR.SYS"] += std::string(l) + "\r\n";
  }
  FakeHostLink com1{fake.clock};
  SerialSeams serial{fake, {&com1, nullptr, nullptr, nullptr}};
  // The real port layer in place of the rig's recording port.
  DriverPort driverPort;
  ScopedPort installedDriver{&driverPort};
};

}  // namespace tolvo
