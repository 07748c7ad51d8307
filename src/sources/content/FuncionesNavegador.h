#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "foundation/ValorAjuste.h"

namespace travia {

// The address a web-page source requests: spaces and tabs trimmed at both
// ends; "https://" put in front of a text that has no "://" and does not
// begin with "about:". Nothing for a blank text.
// Thread: any thread.
std::optional<std::string> direccionNavegador(std::string_view texto);

// Snapshots per second: `fps` within 1...60 when `fps_personalizado` is on,
// else 30.
// Thread: any thread.
double frecuenciaNavegador(const DiccionarioAjustes& ajustes);

// The script that adds the style sheet to a page as a <style> element. The
// text travels as a JSON string literal set as the element's text, so no
// quote, backslash, line break or "</style>" in it can end the literal or the
// element. Nothing for an empty style sheet or one that is not valid UTF-8.
// Thread: any thread.
std::optional<std::string> scriptEstiloNavegador(std::string_view css);

}  // namespace travia
