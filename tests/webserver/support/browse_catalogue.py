#!/usr/bin/env python3
"""Drives headless Chromium through the web server's pages over the DevTools pipe: logs in,
opens a medium and a folder, waits for the thumbnails, opens one picture large, and keeps a
screenshot of each step.

usage: browse_catalogue.py [--stay-logged-in] BASE_URL NAME PASSWORD MEDIUM BIG_PICTURE SCREENSHOT_DIR [MEDIA [FOLDER]]
MEDIA is how many media the catalogue holds (2 unless given); FOLDER the start of the folder
link's text to open (the first folder unless given). With --stay-logged-in the walk ends after
the big picture, still logged in, and prints the BIG_PICTURE thumbnail's address and the
session's cookie ("thumbnail URL", "cookie NAME=VALUE") for another client to ask with.
Exit status 0 when every step showed what it should; the failed step is printed otherwise."""
import base64
import json
import os
import subprocess
import sys
import tempfile
import time


class Browser:
    def __init__(self, profile):
        to_browser_read, to_browser_write = os.pipe()
        from_browser_read, from_browser_write = os.pipe()
        os.set_inheritable(to_browser_read, True)
        os.set_inheritable(from_browser_write, True)

        def child_fds():
            # Chromium reads fd 3 and writes fd 4; go through high numbers so that neither
            # dup2 overwrites the other pipe end.
            high_read = os.dup2(to_browser_read, 100)
            high_write = os.dup2(from_browser_write, 101)
            os.dup2(high_read, 3)
            os.dup2(high_write, 4)

        self.process = subprocess.Popen(
            ["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             "--ignore-certificate-errors", "--remote-debugging-pipe", "--user-data-dir=" + profile, "--window-size=1024,768",
             "about:blank"],
            preexec_fn=child_fds, pass_fds=(3, 4),
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_browser_read)
        os.close(from_browser_write)
        self.out = os.fdopen(to_browser_write, "wb", buffering=0)
        self.inp = os.fdopen(from_browser_read, "rb", buffering=0)
        self.pending = b""
        self.next_id = 0
        self.session = None

    def call(self, method, params=None, session=True):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session and self.session:
            message["sessionId"] = self.session
        self.out.write(json.dumps(message).encode() + b"\0")
        while True:
            while b"\0" not in self.pending:
                chunk = self.inp.read(65536)
                if not chunk:
                    raise RuntimeError("browser closed the pipe")
                self.pending += chunk
            raw, self.pending = self.pending.split(b"\0", 1)
            answer = json.loads(raw)
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    raise RuntimeError(method + ": " + json.dumps(answer["error"]))
                return answer.get("result", {})

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": True})
        return result.get("result", {}).get("value")

    def wait_for(self, expression, what, seconds=120):
        deadline = time.time() + seconds
        while time.time() < deadline:
            if self.evaluate(expression):
                return
            time.sleep(0.1)
        raise RuntimeError("timed out waiting for " + what)

    def screenshot(self, path):
        data = self.call("Page.captureScreenshot", {"format": "png"})["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    def close(self):
        try:
            self.call("Browser.close", session=False)
        except Exception:
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()


def main():
    arguments = sys.argv[1:]
    stay = "--stay-logged-in" in arguments
    if stay:
        arguments.remove("--stay-logged-in")
    base, name, password, medium, big_picture, shots = arguments[0:6]
    media = int(arguments[6]) if len(arguments) > 6 else 2
    folder = arguments[7] if len(arguments) > 7 else ""
    os.makedirs(shots, exist_ok=True)
    with tempfile.TemporaryDirectory() as profile:
        browser = Browser(profile)
        try:
            target = browser.call("Target.createTarget", {"url": "about:blank"}, session=False)["targetId"]
            browser.session = browser.call("Target.attachToTarget", {"targetId": target, "flatten": True},
                                           session=False)["sessionId"]
            browser.call("Page.enable")
            browser.call("Page.navigate", {"url": base + "/"})
            browser.wait_for("document.readyState == 'complete' && !!document.getElementById('loginlink')",
                             "the not-logged-in page")
            browser.evaluate("document.getElementById('loginlink').click()")
            browser.wait_for("document.readyState == 'complete' && !!document.getElementById('loginform')",
                             "the login page")
            browser.evaluate("document.getElementById('name').value = %s;"
                             "document.getElementById('password').value = %s;"
                             "document.getElementById('loginbutton').click(); true"
                             % (json.dumps(name), json.dumps(password)))
            browser.wait_for("location.pathname == '/' && document.querySelectorAll('#folders a').length >= %d" % media,
                             "the media after the login")
            browser.screenshot(os.path.join(shots, "1-media.png"))
            browser.evaluate("[...document.querySelectorAll('#folders a')].find(a => a.textContent == %s).click()"
                             % json.dumps(medium))
            browser.wait_for("document.querySelectorAll('#folders a.folder').length >= 1", "the folders")
            browser.evaluate("[...document.querySelectorAll('#folders a.folder')]"
                             ".find(a => a.textContent.startsWith(%s)).click()" % json.dumps(folder))
            browser.wait_for("(() => { const t = [...document.querySelectorAll('#thumbnails img')];"
                             " return t.length >= 2 && t.every(i => i.complete && i.naturalWidth > 0); })()",
                             "the thumbnails")
            browser.screenshot(os.path.join(shots, "2-thumbnails.png"))
            browser.evaluate("[...document.querySelectorAll('#thumbnails figure')]"
                             ".find(f => f.textContent == %s).click()" % json.dumps(big_picture))
            browser.wait_for("(() => { const i = document.getElementById('bigimage');"
                             " return !document.getElementById('bigview').hidden && i.complete &&"
                             " i.naturalWidth > 0 && i.naturalWidth <= 1024 && i.naturalHeight <= 1024; })()",
                             "the big picture")
            print("big picture %s" % browser.evaluate(
                "document.getElementById('bigimage').naturalWidth + 'x' + "
                "document.getElementById('bigimage').naturalHeight"))
            browser.screenshot(os.path.join(shots, "3-big-picture.png"))
            if stay:
                print("thumbnail %s" % browser.evaluate(
                    "[...document.querySelectorAll('#thumbnails figure')]"
                    ".find(f => f.textContent == %s).querySelector('img').src" % json.dumps(big_picture)))
                for cookie in browser.call("Network.getCookies", {"urls": [base + "/"]}).get("cookies", []):
                    print("cookie %s=%s" % (cookie["name"], cookie["value"]))
                return 0
            # Logging off posts with the session's token; the pages then ask for a login again.
            browser.evaluate("document.getElementById('bigview').click();"
                             "document.getElementById('logoff').click(); true")
            browser.wait_for("location.pathname == '/login.html' && document.readyState == 'complete'",
                             "the login page after logging off")
            browser.call("Page.navigate", {"url": base + "/"})
            browser.wait_for("document.readyState == 'complete' && !!document.getElementById('loginlink')",
                             "the not-logged-in page after logging off")
            print("logged off")
            browser.screenshot(os.path.join(shots, "4-logged-off.png"))
            # Guessing the password: after the free tries the page says to wait, not "wrong".
            browser.evaluate("document.getElementById('loginlink').click()")
            browser.wait_for("document.readyState == 'complete' && !!document.getElementById('loginform')",
                             "the login page again")
            for attempt in range(12):
                browser.evaluate("document.getElementById('loginmessage').textContent = '';"
                                 "document.getElementById('name').value = %s;"
                                 "document.getElementById('password').value = 'guess';"
                                 "document.getElementById('loginbutton').click(); true" % json.dumps(name))
                browser.wait_for("document.getElementById('loginmessage').textContent != ''", "the login's answer")
                text = browser.evaluate("document.getElementById('loginmessage').textContent")
                if text.startswith("Too many attempts"):
                    break
            print(text)
            browser.screenshot(os.path.join(shots, "5-too-many-attempts.png"))
        except Exception as error:
            try:
                browser.screenshot(os.path.join(shots, "failed.png"))
            except Exception:
                pass
            print("failed: %s" % error)
            return 1
        finally:
            browser.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
