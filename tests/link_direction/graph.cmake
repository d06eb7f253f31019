# A graph in which the voice suite reaches the VST 2 layer through the
# platform stand-ins: the check must refuse it.
set(targets voice_tests korval_voice korval_content korval_platform korval_vst2 korval_plugin)
set(links_voice_tests korval_voice GTest::gtest)
set(links_korval_voice korval_content)
set(links_korval_content korval_platform)
set(links_korval_platform korval_vst2)
set(links_korval_plugin korval_voice korval_vst2)
