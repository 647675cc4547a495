"""A velloquin-automation process driven one call at a time, for the benchmark scripts beside it."""

import json
import os
import subprocess
import sys
import time


def cpu_seconds(pid):
    """User and system time of the process and of the children it has waited for."""
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    # utime, stime, cutime, cstime are fields 14 to 17; the split starts at field 3.
    return sum(int(value) for value in fields[11:15]) / os.sysconf("SC_CLK_TCK")


class Host:
    """Each call waits for its reply; the events that come before it are kept with their wall and CPU
    times since the clock was last started, and the host's start-up is over once the constructor returns.
    A failed call ends the benchmark."""

    def __init__(self, argv, env):
        # A session of its own: where the kernel shares the CPU between sessions (autogroups), the host
        # competes with the machine's other work on the same terms as the peer it is measured against.
        self.process = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env, text=True,
                                        start_new_session=True)
        self.next_id = 1
        self.events = []  # (wall seconds, CPU seconds, payload)
        self.mark, self.cpu_mark = time.perf_counter(), 0.0
        self.call("cancel_job", {"jobId": "warm-up"})

    def start_clock(self):
        self.events.clear()
        self.mark, self.cpu_mark = time.perf_counter(), cpu_seconds(self.process.pid)

    def clock(self):
        """Wall and CPU seconds since start_clock."""
        return time.perf_counter() - self.mark, cpu_seconds(self.process.pid) - self.cpu_mark

    def call(self, cmd, args):
        call_id = self.next_id
        self.next_id += 1
        self.process.stdin.write(json.dumps({"id": call_id, "cmd": cmd, "args": args}) + "\n")
        self.process.stdin.flush()
        for line in self.process.stdout:
            message = json.loads(line)
            if "event" in message:
                self.events.append(self.clock() + (message["payload"],))
            elif message.get("id") == call_id:
                if "ok" not in message:
                    sys.exit(f"{cmd} failed: {json.dumps(message)[:2000]}")
                return message["ok"]
        sys.exit(f"the host ended before answering {cmd}")

    def close(self):
        self.process.stdin.close()
        self.process.wait()
