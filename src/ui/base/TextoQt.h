#pragma once

#include <QString>

#include <string>
#include <string_view>

#include "foundation/Idioma.h"

namespace travia {

// T for Qt widgets: the translated text as a QString.
inline QString TQ(std::string_view texto) { return QString::fromStdString(T(texto)); }
template <class... A>
QString TQ(std::string_view texto, const A&... argumentos) {
  return QString::fromStdString(T(texto, argumentos...));
}
inline QString aQ(const std::string& texto) { return QString::fromStdString(texto); }

}  // namespace travia
