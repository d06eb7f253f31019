// The step of openRegularFile each platform takes its own way.
#pragma once

#include <cstdio>

namespace korval::input_file_steps {

// Opens path (never null) for binary reading into file when it is a
// regular file: 0, or why not (an errno, or a refusal of input_file.h).
int openRegular(const char* path, std::FILE*& file);

}  // namespace korval::input_file_steps
