#pragma once

namespace travia {

class MotorTravia;

// The start-up hook, when there is no self-test: it opens one window at start so that a window can be
// looked at (or captured) without clicking through to it. TRAVIA_ABRIR_VISTA split at every ":" (empty
// pieces dropped): "ajustes" first opens the settings window; exactly a kind and a source type id adds
// that source to the horizontal canvas and opens its filters window (kind "filtros", after appending the
// first video and the first audio filter type) or its properties window (any other kind); anything else
// does nothing.
// Thread: main queue.
void abrirVista(MotorTravia& motor);

}  // namespace travia
