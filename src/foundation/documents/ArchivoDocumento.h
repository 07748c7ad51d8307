#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "foundation/Idioma.h"
#include "platform/files/Archivos.h"

namespace travia {

// File handling shared by the two saved documents. An existing document that no reader accepts is never
// overwritten silently: its loader marks it, and the first save over it moves it aside first under
// "<name>.ilegible-AAAAMMDD-HHMMSS", so the operator's work can still be recovered by hand.
// Thread: any thread (the mark registry has its own lock); calls block on file I/O.

// The whole file; none when it is missing or cannot be read (an existing unreadable file is marked). One
// that is no regular file (a pipe, a folder) is never opened, only warned about.
std::optional<std::string> leerDocumento(const std::filesystem::path& archivo);

// The document's bytes were read but are no document: keep them aside before the next save over them, and
// queue a warning for the operator. Empty files hold nothing worth keeping and are not marked.
void marcarDocumentoIlegible(const std::filesystem::path& archivo);

// Replaces the file atomically (temporary file in the same folder, fsync, rename), after moving a marked
// file aside. False when nothing was written; the old file is then untouched, as is always one that is no
// regular file.
bool escribirDocumento(const std::filesystem::path& archivo, std::string_view bytes);

// Parses a document's bytes; a discarded value when they are no JSON or nest deeper than any document does
// (the tree is walked recursively afterwards, so depth is bounded before anything else touches it).
nlohmann::json analizarDocumento(std::string_view bytes);

// The document text both documents use: indented by two blanks, members of every object sorted by name.
std::string textoDocumento(const nlohmann::json& documento);

// Tests stand in for the final rename to show what a crash between writing and renaming leaves behind.
void renombrarDocumentosCon(plataforma::Renombrar renombrar);  // empty: the system's rename

// Queues a warning about a document that was read but had to be corrected, as a way to write it: documents
// are read before the profile's language applies, and the warning is shown in it, and again in the next.
void avisarSobreDocumento(Redaccion redactar);

// Warnings about unreadable or corrected documents queued since the last call, for the engine to show.
std::vector<Redaccion> tomarRedaccionesDocumentos();
// The same, written in the language in force.
std::vector<std::string> tomarAvisosDocumentos();

}  // namespace travia
