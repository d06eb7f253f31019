// A fresh instance of the built plug-in, loaded through its entry point.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/support/built_plugin.h"
#include "tools/host_loader.h"

namespace korval::test {

class LoadedPlugin : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host.load(builtPluginPath())) << host.error();
    host.open();
    host.setSampleRate(44100.0f);
    host.setBlockSize(512);
  }
  void TearDown() override { host.unload(); }

  float parameter(int index) { return host.effect()->getParameter(host.effect(), index); }
  void setParameter(int index, float value) {
    host.effect()->setParameter(host.effect(), index, value);
  }

  tools::PluginHost host;
};

}  // namespace korval::test
