#pragma once

class QLabel;
class QString;
class QWidget;

namespace travia {

// The interface's small texts beside its controls.
// Thread: main thread.

// A caption in the secondary colour, wrapped: hints, notes and empty-list texts.
QLabel* crearLeyenda(const QString& texto, QWidget* padre, double letra = 10);
// A section's heading in a settings tab.
QLabel* crearTitular(const QString& texto, QWidget* padre);

}  // namespace travia
