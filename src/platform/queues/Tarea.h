#pragma once

#include <functional>

namespace travia::plataforma {

// A unit of work posted to a queue. Move-only so a task may own what it carries
// (a promise, a buffer) without a shared_ptr around it.
using Tarea = std::move_only_function<void()>;

// Posts a task to some queue; a copy may outlive the queue it names, in which
// case the task is dropped.
using Enviador = std::function<void(Tarea)>;

}  // namespace travia::plataforma
