"""A small release service for the tests of the updater, on 127.0.0.1 and no
other address: bodies by path, every request counted, an answer held back
for a while when a test asks; releases and packages as the updater reads
them (zips from zipfile, tar archives from tarfile, SHA256SUMS from
sha256sum).
"""
import http.server
import io
import json
import os
import shutil
import subprocess
import tarfile
import threading
import time
import zipfile

LATEST = "/repos/o/p/releases/latest"


def zip_of(files, links=None):
    """A zip archive holding {name: bytes}, and {name: target} as symbolic
    links."""
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        for name, data in files.items():
            z.writestr(name, data)
        for name, target in (links or {}).items():
            info = zipfile.ZipInfo(name)
            info.create_system = 3  # Unix, whose mode bits say "link"
            info.external_attr = (0o120777 << 16)
            z.writestr(info, target)
    return buf.getvalue()


def tar_of(files, hard_links):
    """A gzip-compressed tar archive (which tar unpacks whatever its name)
    holding {name: bytes}, and {name: target} as hard links."""
    buf = io.BytesIO()
    with tarfile.open(fileobj=buf, mode="w:gz") as t:
        for name, data in files.items():
            info = tarfile.TarInfo(name)
            info.size = len(data)
            t.addfile(info, io.BytesIO(data))
        for name, target in hard_links.items():
            info = tarfile.TarInfo(name)
            info.type, info.linkname = tarfile.LNKTYPE, target
            t.addfile(info)
    return buf.getvalue()


class ReleaseService:
    def __init__(self):
        self.files = {}     # path -> body
        self.requests = []  # the paths asked for, in order
        self.held = {}      # path -> threading.Event: the answer waits until it is set
        self.streams = {}   # path -> (head, chunk, count, seconds between chunks), sent without a length
        service = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                service.requests.append(self.path)
                if self.path in service.held:
                    service.held[self.path].wait(120)
                if self.path in service.streams:
                    head, chunk, count, pause = service.streams[self.path]
                    self.send_response(200)
                    self.end_headers()
                    try:
                        self.wfile.write(head)
                        for _ in range(count):
                            time.sleep(pause)
                            self.wfile.write(chunk)
                            self.wfile.flush()
                    except OSError:
                        pass  # the client gave up
                    return
                body = service.files.get(self.path)
                if body is None:
                    self.send_response(404)
                    self.end_headers()
                    return
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.base = f"http://127.0.0.1:{self.server.server_port}"

    def release(self, tag="v1.1.0", assets=(), page="https://example.org/o/p/1.1.0", extra=b""):
        """The latest release of o/p, with (name, address) assets."""
        body = {"tag_name": tag, "html_url": page,
                "assets": [{"name": n, "browser_download_url": u} for n, u in assets]}
        self.files[LATEST] = json.dumps(body).encode() + extra

    def publish(self, store, package_names, package, sums=None, tag="v1.1.0"):
        """The release with the package under each name and SHA256SUMS made
        by sha256sum in the folder store (or the given text)."""
        shutil.rmtree(store, ignore_errors=True)
        os.makedirs(store)
        with open(os.path.join(store, "pkg-win64.zip"), "wb") as f:
            f.write(package)
        listed = subprocess.run(["sha256sum", "pkg-win64.zip"], cwd=store, capture_output=True).stdout.decode()
        assets = []
        for i, name in enumerate(package_names):
            self.files[f"/dl/{i}"] = package
            assets.append((name, f"{self.base}/dl/{i}"))
            listed += listed.split(" ")[0] + "  " + name + "\n"
        self.files["/dl/sums"] = (sums if sums is not None else listed).encode()
        assets.append(("SHA256SUMS", f"{self.base}/dl/sums"))
        self.release(tag, assets)

    def shutdown(self):
        self.server.shutdown()
