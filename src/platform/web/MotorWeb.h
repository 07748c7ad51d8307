#pragma once

#include <expected>

namespace travia::plataforma {

// Why no page can be made here.
enum class ErrorMotorWeb {
  sinAplicacion,  // no Qt GUI application object exists
  otroHilo,       // the caller is not on the Qt application's thread
  sinPreparar,    // the application was made before prepararMotorWeb()
  sinVista,       // the page view could not be made (its QML module is missing)
  comoRoot,       // run as root with the browser sandbox on, which the engine refuses by ending the process
};

// Readies the web engine: it must run before the process's Qt application
// object exists, and the application then has to be a GUI one whose event
// loop the caller runs. Safe to call more than once. The engine's own log
// (its start-up report, its pages' console) is kept off standard error
// unless TRAVIA_REGISTRO_WEB is set (and not "0").
// Thread: the thread that will make the Qt application, before it does.
void prepararMotorWeb();

// Whether a page can be made from the calling thread now. The browser
// sandbox stays on unless the environment turns it off
// (QTWEBENGINE_DISABLE_SANDBOX, or --no-sandbox in QTWEBENGINE_CHROMIUM_FLAGS).
// Thread: any thread.
std::expected<void, ErrorMotorWeb> comprobarMotorWeb();

// Puts the web engine's helper processes (every child of this process that
// carries the engine's --type= switch, with everything below it) ten nice
// steps below this process, so on a busy machine a page starting or working
// takes what the show leaves instead of its encoders' share of the cores.
// Page processes the engine forks later from a helper inherit it; the
// program's own threads keep their priority.
// Thread: any thread.
void cederProcesosMotorWeb();

}  // namespace travia::plataforma
