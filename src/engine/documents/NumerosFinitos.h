#pragma once

#include <exception>

#include <nlohmann/json.hpp>

namespace travia {

// Whether every number anywhere in the tree is finite. JSON has no spelling
// for NaN or infinity: a document holding one would be written as null, or
// refused by the writer, and every later save of it would fail.
// Thread: any thread.
bool todosFinitos(const nlohmann::json& arbol);

// Whether a document can be written as it stands.
template <class Documento>
bool documentoGuardable(const Documento& documento) {
  try {
    return todosFinitos(nlohmann::json(documento));
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace travia
