#pragma once

#include <gtest/gtest.h>

#include <filesystem>

namespace travia::pruebas {

// Whether a program's standard error, kept in `errores`, tells no broken thread contract. The program a user
// runs only tells a breach and goes on (tests alone abort at one), so every test that runs the program looks
// at its standard error with this: it fails naming each breach, and fails when there is no such file, so a
// wrong path cannot pass unseen.
::testing::AssertionResult sinContratosIncumplidos(const std::filesystem::path& errores);

}  // namespace travia::pruebas
