#pragma once
// File names of the update replacer. The application copies kReplacerProgram to
// kReplacerCopyProgram in its working folder and starts the copy, so that the replacer can
// itself be replaced by the update it installs.

namespace updater {

inline constexpr char kReplacerProgram[] = "Halvorin";
inline constexpr char kReplacerCopyProgram[] = "Halvorin_updating";

} // namespace updater
