"""What the comparison scripts share: running a command pinned to one core,
its CPU time as the kernel counts it, and a median with its spread over
interleaved rounds, so a busy shared machine weighs on both sides alike.

TRAVIA_NUCLEOS="a,b" picks the two cores (ours, the peer's); by default the
last two this process may use. TRAVIA_RONDAS sets the rounds (default 5).
"""
import os
import statistics
import subprocess


def rondas():
    return max(1, int(os.environ.get("TRAVIA_RONDAS", "5")))


def nucleos():
    if os.environ.get("TRAVIA_NUCLEOS"):
        a, b = (int(x) for x in os.environ["TRAVIA_NUCLEOS"].split(","))
        return a, b
    propios = sorted(os.sched_getaffinity(0))
    return (propios[-2], propios[-1]) if len(propios) > 1 else (propios[0], propios[0])


def fijado(orden, nucleo):
    """The command run on one core only, or as is when nucleo is None."""
    return orden if nucleo is None else ["taskset", "-c", str(nucleo), *orden]


def cpu(orden, nucleo=None, env=None):
    """User plus system seconds of the command and its children, to the
    microsecond (wait4's accounting rather than a shell's rounded figure)."""
    proceso = subprocess.Popen(fijado(orden, nucleo), stdout=subprocess.DEVNULL, env=env)
    _, estado, uso = os.wait4(proceso.pid, 0)
    proceso.returncode = os.waitstatus_to_exitcode(estado)
    if proceso.returncode != 0:
        raise subprocess.CalledProcessError(proceso.returncode, orden)
    return uso.ru_utime + uso.ru_stime


def resumen(valores):
    """Median and spread: the median absolute deviation as a fraction of the
    median, which one round stalled by a busy machine does not swing."""
    m = statistics.median(valores)
    desviacion = statistics.median(abs(v - m) for v in valores)
    return m, (desviacion / m if m else 0.0)


def texto(valores, formato="{:.2f}"):
    m, d = resumen(valores)
    return f"{formato.format(m)} ±{100 * d:.0f}%"
