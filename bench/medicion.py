#!/usr/bin/env python3
"""What the comparison scripts share: running a command pinned to one core,
its CPU time as the kernel counts it, and a median with its spread over
interleaved rounds, so a busy shared machine weighs on both sides alike.
Also what the scripts that run the self-test's show need around it: its
three RTMP listeners, a keyring on a session bus of the run's own, the clip
it plays, the canvases' formats and the share of frame slots a recording
holds.

TRAVIA_NUCLEOS="a,b" picks the two cores (ours, the peer's); by default the
last two this process may use. TRAVIA_RONDAS sets the rounds (default 5).

The shell scripts measure through it too:
  bench/medicion.py cpu [--nucleo N] [--veces K] -- ORDEN...    CPU seconds of the command
  bench/medicion.py medir [--nucleo N] [--veces K] -- ORDEN...  wall and CPU seconds
  bench/medicion.py proceso PID                                 CPU seconds a running process has used
With --veces the command runs K times and the run with the least CPU counts.
"""
import json
import os
import shutil
import socket
import statistics
import subprocess
import sys
import time

# The self-test streams to these loopback ports, fixed by the program.
PUERTOS_SHOW = (19350, 19351, 19352)


def rondas(defecto=5):
    return max(1, int(os.environ.get("TRAVIA_RONDAS", str(defecto))))


def nucleos():
    if os.environ.get("TRAVIA_NUCLEOS"):
        a, b = (int(x) for x in os.environ["TRAVIA_NUCLEOS"].split(","))
        return a, b
    propios = sorted(os.sched_getaffinity(0))
    return (propios[-2], propios[-1]) if len(propios) > 1 else (propios[0], propios[0])


def fijado(orden, nucleo):
    """The command run on one core (an int) or on a list of cores only, or as is when nucleo is None."""
    if nucleo is None:
        return orden
    lista = ",".join(str(n) for n in nucleo) if isinstance(nucleo, (list, tuple, range)) else str(nucleo)
    return ["taskset", "-c", lista, *orden]


def esperar(proceso):
    """Waits for a started command and gives its exit code and the user plus system seconds of it and
    its children, to the microsecond (wait4's accounting rather than a shell's rounded figure)."""
    _, estado, uso = os.wait4(proceso.pid, 0)
    proceso.returncode = os.waitstatus_to_exitcode(estado)
    return proceso.returncode, uso.ru_utime + uso.ru_stime


def medir(orden, nucleo=None, env=None):
    """(wall seconds, CPU seconds) of the command and its children; fails when the command does."""
    inicio = time.monotonic()
    proceso = subprocess.Popen(fijado(orden, nucleo), stdout=subprocess.DEVNULL, env=env)
    codigo, segundos = esperar(proceso)
    pared = time.monotonic() - inicio
    if codigo != 0:
        raise subprocess.CalledProcessError(codigo, orden)
    return pared, segundos


def cpu(orden, nucleo=None, env=None):
    """User plus system seconds of the command and its children."""
    return medir(orden, nucleo, env)[1]


def segundos_stat(datos):
    """User plus system seconds in the text of a /proc stat file."""
    campos = datos.rsplit(")", 1)[1].split()
    return (int(campos[11]) + int(campos[12])) / os.sysconf("SC_CLK_TCK")


def cpu_proceso(pid):
    """User plus system seconds a running process has used so far, all its threads (its ended children
    not counted)."""
    with open(f"/proc/{pid}/stat") as f:
        return segundos_stat(f.read())


def resumen(valores):
    """Median and spread: the median absolute deviation as a fraction of the
    median, which one round stalled by a busy machine does not swing."""
    m = statistics.median(valores)
    desviacion = statistics.median(abs(v - m) for v in valores)
    return m, (desviacion / m if m else 0.0)


def texto(valores, formato="{:.2f}"):
    m, d = resumen(valores)
    return f"{formato.format(m)} ±{100 * d:.0f}%"


def puerto_ocupado(puerto):
    with socket.socket() as s:
        return s.connect_ex(("127.0.0.1", puerto)) == 0


def puerto_libre():
    """A loopback port nothing listens on now."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def esperar_puerto(puerto, plazo=10.0):
    fin = time.monotonic() + plazo
    while time.monotonic() < fin:
        if puerto_ocupado(puerto):
            return True
        time.sleep(0.05)
    return False


def arrancar_nginx(carpeta, puertos=PUERTOS_SHOW):
    """One nginx RTMP listener per port, application "live"; the caller ends them."""
    procesos = []
    for puerto in puertos:
        p = os.path.join(carpeta, f"nginx-{puerto}")
        os.makedirs(os.path.join(p, "logs"))
        with open(os.path.join(p, "nginx.conf"), "w") as f:
            f.write(f"""load_module /usr/lib/nginx/modules/ngx_rtmp_module.so;
daemon off;
worker_processes 1;
pid {p}/nginx.pid;
error_log {p}/logs/error.log info;
events {{ worker_connections 256; }}
rtmp {{ server {{ listen 127.0.0.1:{puerto}; chunk_size 4096;
  application live {{ live on; record off; }} }} }}
""")
        procesos.append(subprocess.Popen(["nginx", "-p", p, "-c", os.path.join(p, "nginx.conf")],
                                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                         stderr=subprocess.DEVNULL))
    for puerto in puertos:
        if not esperar_puerto(puerto):
            sys.exit(f"nginx no escucha en {puerto}")
    return procesos


def parar(procesos):
    for p in procesos:
        p.terminate()
    for p in procesos:
        p.wait()


def arrancar_llavero(carpeta):
    """An unlocked throw-away keyring on this session's bus, as the key store needs."""
    casa = os.path.join(carpeta, "casa")
    os.makedirs(casa, mode=0o700)
    os.environ.update(HOME=casa, XDG_RUNTIME_DIR=casa)
    salida = subprocess.run(["gnome-keyring-daemon", "--unlock", "--components=secrets"], input="banco\n",
                            capture_output=True, text=True, check=True).stdout
    for linea in salida.splitlines():
        if "=" in linea:
            clave, valor = linea.split("=", 1)
            os.environ[clave] = valor


def en_sesion_propia(guion, delante=()):
    """Runs the script again on a session bus of its own (the key store speaks to a keyring over it),
    behind the command `delante` when one is given; returns only in the run that already has it."""
    if os.environ.get("TRAVIA_BANCO_SESION") == "1":
        return
    if not shutil.which("dbus-run-session"):
        sys.exit("falta dbus-run-session")
    os.environ["TRAVIA_BANCO_SESION"] = "1"
    orden = [*delante, "dbus-run-session", "--", sys.executable, os.path.abspath(guion), *sys.argv[1:]]
    os.execvp(orden[0], orden)


def generar_clip(ruta, ancho, alto, fps, segundos=10):
    """A test-pattern clip with a tone, H.264 and AAC, for the show to play in a loop."""
    subprocess.run(["ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                    f"testsrc2=size={ancho}x{alto}:rate={fps}", "-f", "lavfi", "-i",
                    "sine=frequency=440:sample_rate=48000", "-t", str(segundos), "-c:v", "libx264", "-preset",
                    "veryfast", "-pix_fmt", "yuv420p", "-g", "60", "-c:a", "aac", "-y", ruta], check=True)


def entorno_show(base, clip, segundos, horizontal, vertical, fps):
    """The environment that runs the self-test's show with both canvases at the given sizes, its data
    and its output (report, recordings) inside `base`."""
    datos = os.path.join(base, "datos")
    os.makedirs(datos)
    with open(os.path.join(datos, "perfil.json"), "w") as f:
        json.dump({"video": {"horizontal": {"ancho": horizontal[0], "alto": horizontal[1], "fps": fps},
                             "vertical": {"ancho": vertical[0], "alto": vertical[1], "fps": fps},
                             "verticalActivo": True}}, f)
    entorno = dict(os.environ, TRAVIA_PRUEBA="1", TRAVIA_PRUEBA_SALIDA=os.path.join(base, "salida"),
                   TRAVIA_VIDEO=clip, TRAVIA_SEGUNDOS=str(segundos), TRAVIA_DATOS=datos)
    os.makedirs(entorno["TRAVIA_PRUEBA_SALIDA"])
    return entorno


def cuota_codificada(ruta, fps):
    """Frames a recording holds over the frame slots between its first and its
    last frame: below 1 when the canvas skipped frames or the encoder dropped
    them. Also the frames held and the slots."""
    r = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pts_time",
                        "-of", "csv=p=0", ruta], capture_output=True, text=True)
    tiempos = sorted(float(t) for t in r.stdout.split() if t.strip() not in ("", "N/A"))
    if len(tiempos) < 2:
        return 0.0, len(tiempos), 0
    huecos = round((tiempos[-1] - tiempos[0]) * fps) + 1
    return min(1.0, len(tiempos) / huecos), len(tiempos), huecos


def principal(argumentos):
    uso = "uso: medicion.py {cpu|medir} [--nucleo N] [--veces K] -- ORDEN... | medicion.py proceso PID"
    if len(argumentos) == 2 and argumentos[0] == "proceso":
        print(f"{cpu_proceso(int(argumentos[1])):.6f}")
        return
    if not argumentos or argumentos[0] not in ("cpu", "medir") or "--" not in argumentos:
        sys.exit(uso)
    corte = argumentos.index("--")
    opciones, orden = argumentos[1:corte], argumentos[corte + 1:]
    valores = dict(zip(opciones[::2], opciones[1::2]))
    if not orden or len(opciones) % 2 or set(valores) - {"--nucleo", "--veces"}:
        sys.exit(uso)
    nucleo = int(valores["--nucleo"]) if "--nucleo" in valores else None
    try:
        medidas = [medir(orden, nucleo) for _ in range(max(1, int(valores.get("--veces", "1"))))]
    except subprocess.CalledProcessError as e:
        sys.exit(f"medicion.py: {orden[0]} terminó con {e.returncode}")
    pared, segundos = min(medidas, key=lambda m: m[1])
    print(f"{segundos:.6f}" if argumentos[0] == "cpu" else f"{pared:.6f} {segundos:.6f}")


if __name__ == "__main__":
    principal(sys.argv[1:])
