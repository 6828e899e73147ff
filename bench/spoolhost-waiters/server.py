"""What the job server's benchmarks share: private folders and printers, a lasting server, jobs
queued behind a slow one, the server's descriptors and memory sampled, and a client that speaks
to the server's window directly (its datagrams written from the wire layout: a 48-byte
little-endian header, magic "FLWM", version 1, kind, target window id, message, title length,
data length, wParam, lParam, data word; then the data)."""
import glob
import os
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import threading
import time

POST = 1
SEND = 2
WM_COPYDATA = 0x004A
CONTROL_ADD_LISTENER = 2
CONTROL_REPORT = 4
CONTROL_MESSAGE = "Press room, Print Status Control Message"
SERVER_TITLE = b"Spool Host Zeta"


def printer(name, folder, faults=""):
    return ('{"name": "%s", "driver": "Bench Raster", "port": "spool:%s", "max_copies": 1, '
            '"resolutions": [[100, 100]], "papers": [{"id": 1, "name": "Letter", '
            '"size": [2159, 2794]}], "output": {"folder": "%s"}%s}' % (name, name, folder, faults))


def documents(folder):
    return len(glob.glob(os.path.join(folder, "*.json")))


def datagram(kind, target, message, wparam=0, lparam=0, data=b""):
    return struct.pack("<IHHIIIIQqQ", 0x4D574C46, 1, kind, target, message, 0, len(data),
                       wparam, lparam, 0) + data


class Server:
    """A lasting server in folders of its own, with a raster printer and a slow one, started
    through `prefix` (a limit, say)."""

    def __init__(self, build, slow_ms, prefix=()):
        self.jobtool = os.path.join(build, "bin", "jobtool")
        self.root = tempfile.mkdtemp(prefix="flarion-bench-server-")
        os.chmod(self.root, 0o755)
        for sub in ("run", "config", "jobs", "out"):
            os.makedirs(os.path.join(self.root, sub), mode=0o700)
        self.run = os.path.join(self.root, "run")
        self.out = os.path.join(self.root, "out")
        with open(os.path.join(self.root, "printers.json"), "w") as f:
            f.write('{"default": "Raster", "printers": [%s, %s]}' % (
                printer("Raster", self.out),
                printer("Slow", self.out, ', "faults": {"start_page_delay_ms": %d}' % slow_ms)))
        self.env = dict(os.environ, FLARION_RUNTIME_DIR=self.run,
                        FLARION_CONFIG_DIR=os.path.join(self.root, "config"),
                        FLARION_SPOOLER="file",
                        FLARION_PRINTERS=os.path.join(self.root, "printers.json"))
        self.processes = []
        self.log = open(os.path.join(self.root, "spoolhost.log"), "w")
        self.server = subprocess.Popen(list(prefix) + [os.path.join(build, "bin", "spoolhost")],
                                       env=self.env, stdout=self.log, stderr=self.log)
        self.window = None
        for _ in range(3000):
            for info in glob.glob(os.path.join(self.run, "wnd.*.info")):
                if SERVER_TITLE in open(info, "rb").read():
                    self.window = int(os.path.basename(info)[4:12], 16)
            if self.window is not None:
                break
            time.sleep(0.01)

    def write(self, name, printer_name="Raster"):
        path = os.path.join(self.root, "jobs", name + ".job")
        subprocess.run([self.jobtool, "write", path, "--printer", printer_name, "--doc", name,
                        "--sample", "text"], env=self.env, check=True)
        return path

    def copies(self, template, count):
        files = []
        for i in range(count):
            files.append(os.path.join(self.root, "jobs", "job%04d.job" % i))
            shutil.copyfile(template, files[-1])
        return files

    def submit(self, files, waiters):
        """The jobs, eight at a time, the last `waiters` each followed by its own waiter; returns
        the waiters once each has printed its job's id. Empty when a submission failed."""
        unfollowed = files[:len(files) - waiters]
        for at in range(0, len(unfollowed), 8):
            batch = [subprocess.Popen([self.jobtool, "submit", path], env=self.env,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                     for path in unfollowed[at:at + 8]]
            if any(process.wait() != 0 for process in batch):
                return None
        followed = []
        for path in files[len(files) - waiters:]:
            followed.append(self.spawn(["submit", path, "--wait"]))
        for process in followed:
            process.stdout.readline()
        return followed

    def spawn(self, arguments):
        process = subprocess.Popen([self.jobtool] + arguments, env=self.env,
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.processes.append(process)
        return process

    def control_message(self):
        with open(os.path.join(self.run, "window-messages")) as table:
            for index, line in enumerate(table.read().split("\n")):
                if line.upper() == CONTROL_MESSAGE.upper():
                    return 0xC000 + index
        return None

    def connect(self):
        client = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
        client.connect(os.path.join(self.run, "wnd.%08x" % self.window))
        return client

    def descriptors(self):
        try:
            return len(os.listdir("/proc/%d/fd" % self.server.pid))
        except OSError:
            return -1

    def resident_mib(self):
        try:
            with open("/proc/%d/status" % self.server.pid) as status:
                for line in status:
                    if line.startswith("VmRSS:"):
                        return int(line.split()[1]) / 1024.0
        except OSError:
            pass
        return -1.0

    def pace(self, count, cap, slow=1):
        """Jobs per second from the first of `count` documents (beside the `slow` ones) to the
        last, and how many printed."""
        started = time.monotonic()
        while documents(self.out) < slow + 1 and time.monotonic() - started < cap:
            time.sleep(0.005)
        first = time.monotonic()
        done = documents(self.out) - slow
        while done < count and time.monotonic() - first < cap:
            time.sleep(0.02)
            done = documents(self.out) - slow
        last = time.monotonic()
        return ((done - 1) / (last - first) if done > 1 else 0.0), done

    def close(self):
        for process in self.processes:
            if process.poll() is None:
                process.kill()
                process.wait()
        self.server.send_signal(signal.SIGKILL)
        self.server.wait()
        self.log.close()
        shutil.rmtree(self.root, ignore_errors=True)


class Sampler:
    """The server's descriptors and memory, every half second while it lives."""

    def __init__(self, server):
        self.most_descriptors = 0
        self.most_mib = 0.0
        self._server = server
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run)
        self._thread.start()

    def _run(self):
        while not self._stop.is_set():
            self.most_descriptors = max(self.most_descriptors, self._server.descriptors())
            self.most_mib = max(self.most_mib, self._server.resident_mib())
            self._stop.wait(0.5)

    def stop(self):
        self._stop.set()
        self._thread.join()
