#!/usr/bin/env python3
"""The recipe of docs/recipes.md for several hosts: GNU parallel copies each part of
the table to a host over ssh, converts it there and copies the output back
(--trc). The joined output must be byte for byte the output of one run.

    python3 parallel_ssh_test.py path/to/sparsify path/to/docs/recipes.md

The two hosts are two ssh servers that the test starts on the loopback
interface (127.0.0.2 and 127.0.0.3), each with its own configuration, host
key, authorised key and working folder in a temporary folder, and stops at
the end. The recipe runs as the document prints it; only ssh gets a
configuration file that names the two hosts. Without sshd, ssh, rsync or GNU
parallel the test exits with 77, which CTest reports as skipped.
"""

import os
import pwd
import random
import shutil
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))  # tests/: the shared modules
import verdict

SKIPPED = 77

RECIPE = """\
parts=$(mktemp -d ./parts.XXXXXX)
split -n l/16 big.txt "$parts/part."
cd "$parts"
parallel --sshlogin 8/alpha,8/beta --trc {}.svm sparsify {} {}.svm ::: part.*
cat part.*.svm > ../big.svm
cd .. && rm -r "$parts"
"""

HOSTS = {"alpha": "127.0.0.2", "beta": "127.0.0.3"}


def missing_tools():
    sshd = shutil.which("sshd") or next(
        (p for p in ("/usr/sbin/sshd", "/sbin/sshd") if os.access(p, os.X_OK)), None)
    missing = [name for name, path in (("sshd (Debian package openssh-server)", sshd),
                                       ("ssh and ssh-keygen (openssh-client)",
                                        shutil.which("ssh") and shutil.which("ssh-keygen")),
                                       ("rsync (rsync)", shutil.which("rsync")),
                                       ("GNU parallel (parallel)", verdict.gnu_parallel()))
               if not path]
    return sshd, missing


def free_port(address):
    with socket.socket() as s:
        s.bind((address, 0))
        return s.getsockname()[1]


def listening(address, port, server, seconds=20):
    """Waits until the server accepts connections; False if it ended or
    never did."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if server.poll() is not None:
            return False
        try:
            with socket.create_connection((address, port), timeout=1):
                return True
        except OSError:
            time.sleep(0.1)
    return False


def keygen(path):
    subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "", "-f", path],
                   stdin=subprocess.DEVNULL, capture_output=True, check=True, timeout=60)
    with open(path + ".pub") as f:
        return f.read().strip()


def server_config(top, name, address, port, program):
    """An sshd of the test's own: its host key, the test's key as the only
    authorised one, no password, no PAM. Commands run in the host's own
    folder, as they would in a home folder on another machine, with
    sparsify on PATH. StrictModes is off because the temporary folder
    belongs to whoever runs the test; root may log in with the key because
    CI runs as root."""
    host = os.path.join(top, name)
    return f"""\
ListenAddress {address}:{port}
HostKey {os.path.join(top, name + "-host-key")}
PidFile {os.path.join(top, name + ".pid")}
AuthorizedKeysFile {os.path.join(top, "authorized_keys")}
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
StrictModes no
UsePAM no
PrintMotd no
PrintLastLog no
SetEnv PATH={os.path.dirname(program)}:/usr/local/bin:/usr/bin:/bin HOME={host}
ForceCommand cd {host} && eval "$SSH_ORIGINAL_COMMAND"
"""


def client_config(top, ports):
    user = pwd.getpwuid(os.getuid()).pw_name
    hosts = "".join(f"""\
Host {name}
    HostName {address}
    Port {ports[name]}
    HostKeyAlias {name}
""" for name, address in HOSTS.items())
    return hosts + f"""\
Host *
    User {user}
    IdentityFile {os.path.join(top, "key")}
    IdentitiesOnly yes
    UserKnownHostsFile {os.path.join(top, "known_hosts")}
    GlobalKnownHostsFile /dev/null
    StrictHostKeyChecking yes
    BatchMode yes
    ConnectTimeout 20
"""


def make_table(rng, size):
    """About `size` bytes of rows with odd lines among them, the last one
    without a line break."""
    lines = []
    total = 0
    while total < size:
        if rng.randrange(40) == 0:
            line = rng.choice(["", "  \t", "\r", "x 1 2", "3 4 x 5", "1 1e-320 2"])
        else:
            line = " ".join([str(rng.choice([-1, 1])), *(
                rng.choice(["0", "1", f"{rng.uniform(-1e3, 1e3):.{rng.randrange(1, 12)}g}"])
                for _ in range(rng.randrange(1, 40)))])
        lines.append(line + rng.choice(["\n", "\n", "\r\n"]))
        total += len(lines[-1])
    lines[-1] = lines[-1].rstrip("\r\n")
    return "".join(lines)


def start_servers(top, sshd, program, failures):
    """Starts one sshd a host; returns them with the ports, or None."""
    servers, ports = {}, {}
    for name, address in HOSTS.items():
        os.mkdir(os.path.join(top, name))
        ports[name] = free_port(address)
        config = os.path.join(top, name + ".sshd_config")
        with open(config, "w") as f:
            f.write(server_config(top, name, address, ports[name], program))
        public = keygen(os.path.join(top, name + "-host-key"))
        with open(os.path.join(top, "known_hosts"), "a") as f:
            f.write(f"{name} {public}\n")
        log = os.path.join(top, name + ".log")
        # -D: in the foreground, a child of this test that it stops itself.
        servers[name] = subprocess.Popen([sshd, "-D", "-f", config, "-E", log],
                                         stdin=subprocess.DEVNULL)
        if not listening(address, ports[name], servers[name]):
            with open(log, errors="replace") as f:
                failures.append(f"sshd for {name} on {address}:{ports[name]} did not start:\n"
                                + f.read())
            return servers, None
    return servers, ports


def stop(servers):
    for server in servers.values():
        if server.poll() is None:
            server.terminate()
    for server in servers.values():
        try:
            server.wait(timeout=10)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait()


def run_recipe(top, folder, ports, failures):
    with open(os.path.join(top, "ssh_config"), "w") as f:
        f.write(client_config(top, ports))
    home = os.path.join(top, "home")
    os.mkdir(home)
    # GNU parallel runs ssh, and rsync through it, as PARALLEL_SSH says;
    # ssh reads no configuration of the user's. GNU parallel keeps state
    # in ~/.parallel: a home of its own. sparsify is found on the hosts'
    # PATH only.
    env = dict(os.environ, HOME=home, PARALLEL_SSH=f"ssh -F {os.path.join(top, 'ssh_config')}")
    recipe = subprocess.run(["bash", "-euo", "pipefail", "-c", RECIPE], cwd=folder, env=env,
                            stdin=subprocess.DEVNULL, capture_output=True, timeout=240)
    if (recipe.stdout, recipe.returncode) != (b"Success!\n" * 16, 0):
        failures.append(f"the recipe: exit status {recipe.returncode}\nstdout: {recipe.stdout!r}"
                        f"\nstderr: {recipe.stderr.decode(errors='replace')}")


def main():
    program = verdict.program_and_recipe("parallel_ssh_test.py", RECIPE)
    if program is None:
        return 1
    sshd, missing = missing_tools()
    if missing:
        print("skipped: not installed: " + ", ".join(missing))
        return SKIPPED
    # As root, sshd keeps its unauthenticated part in this empty folder,
    # which Debian's service scripts make at boot; a container has none.
    if os.getuid() == 0 and not os.path.isdir("/run/sshd"):
        os.makedirs("/run/sshd", mode=0o755, exist_ok=True)

    failures = []
    with tempfile.TemporaryDirectory(prefix="sparsify-ssh-") as top:
        os.chmod(top, 0o700)
        folder = os.path.join(top, "work")
        os.mkdir(folder)
        with open(os.path.join(top, "authorized_keys"), "w") as f:
            f.write(keygen(os.path.join(top, "key")) + "\n")
        with open(os.path.join(folder, "big.txt"), "w", newline="") as f:
            f.write(make_table(random.Random(11), 1 << 20))
        single = subprocess.run([program, "big.txt", "single.svm"], cwd=folder,
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        if (single.stdout, single.returncode) != (b"Success!\n", 0):
            print(f"the single run failed: {single}")
            return 1

        servers, ports = start_servers(top, sshd, program, failures)
        try:
            if ports:
                run_recipe(top, folder, ports, failures)
        finally:
            stop(servers)

        if ports:
            verdict.compare_joined_output(folder, failures)
            for name in HOSTS:
                # --trc removes the copies on the host.
                host_left = os.listdir(os.path.join(top, name))
                if [f for f in host_left if f.startswith("part.")]:
                    failures.append(f"left on {name}: {sorted(host_left)}")
                with open(os.path.join(top, name + ".log"), errors="replace") as f:
                    logins = f.read().count("Accepted publickey")
                if logins == 0:
                    failures.append(f"no part was converted on {name}: no login in its sshd log")
    return verdict.finish("parallel_ssh_test", "16 parts on two ssh hosts", failures)


if __name__ == "__main__":
    sys.exit(main())
