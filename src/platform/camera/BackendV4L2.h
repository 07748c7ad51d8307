#pragma once

#include <filesystem>
#include <memory>

#include "platform/camera/BackendCamara.h"

namespace travia::plataforma {

// The capture nodes "video*" of `carpeta`, through libv4l2 so a camera that
// only speaks a vendor format is offered in one this program reads. A stream
// of NV12 whose rows already sit on the picture alignment lands straight in
// memory the compositor reads; every other format is converted once per frame
// on the stream's thread "quelmara.captura.camara.video".
std::shared_ptr<BackendCamara> crearBackendV4L2(std::filesystem::path carpeta = "/dev");

}  // namespace travia::plataforma
