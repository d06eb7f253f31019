// Writes the picture of the kit's test scene, as this build draws it, to
// the PNG file named on the command line: the Windows build compares its
// own drawing with it.
#include <cstdio>

#include "tests/support/gui_test_support.h"
#include "tests/support/kit_scene.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kit_scene_picture OUT.png\n");
    return 2;
  }
  korval::test::TestEffect effect;
  auto* editor =
      new korval::test::TestEditor(&effect, korval::test::kSceneWidth, korval::test::kSceneHeight);
  if (!editor->open(nullptr)) return 1;
  korval::test::buildKitScene(editor->getFrame(), nullptr);
  editor->idle();
  const bool written = editor->getFrame()->snapshot(argv[1]);
  editor->close();
  if (!written) std::fprintf(stderr, "kit_scene_picture: cannot write %s\n", argv[1]);
  return written ? 0 : 1;
}
