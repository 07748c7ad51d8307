#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace travia {

// The application's identity as the windows and the self-test show it.
// Thread: any thread.
namespace Marca {

// The version text of this build.
const std::string& version();
// The logo among the installed resources ("logo.png"); none when missing.
const std::optional<std::filesystem::path>& logo();

}  // namespace Marca
}  // namespace travia
