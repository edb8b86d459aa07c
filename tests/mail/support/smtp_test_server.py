#!/usr/bin/python3
"""A real SMTP server on loopback for the mail tests (aiosmtpd).

Usage: smtp_test_server.py FOLDER [--host H] [--tls none|starttls|implicit] [--cert C --key K]
                           [--user U --password P] [--refuse ADDRESS ...]

Prints "PORT <n>" once it listens, then serves until stdin closes. Every accepted message
is stored as FOLDER/<n>.eml (the bytes as received), FOLDER/<n>.<k>.bin (the decoded payload
of its k-th part) and FOLDER/<n>.txt, a summary made with Python's email parser: one
"key=value" line per fact (values escaped with \\n for LF).
"""
import argparse
import asyncio
import hashlib
import os
import socket
import ssl
import sys
import email
import email.policy
import email.utils

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword


def esc(text):
    return text.replace("\\", "\\\\").replace("\r", "\\r").replace("\n", "\\n")


def summary(envelope, raw, folder=None, number=0):
    lines = ["mail_from=" + envelope.mail_from]
    for r in envelope.rcpt_tos:
        lines.append("rcpt=" + r)
    msg = email.message_from_bytes(raw, policy=email.policy.default)
    for name in ("From", "To", "Subject", "Date", "Message-ID", "MIME-Version"):
        if msg[name] is not None:
            lines.append("header." + name + "=" + esc(str(msg[name])))
    date = msg["Date"]
    try:
        ok = date is not None and email.utils.parsedate_to_datetime(str(date)) is not None
    except Exception:
        ok = False
    lines.append("date_valid=" + ("1" if ok else "0"))
    lines.append("defects=" + str(len(msg.defects) + sum(len(p.defects) for p in msg.walk())))
    lines.append("multipart=" + ("1" if msg.is_multipart() else "0"))
    for index, part in enumerate(p for p in msg.walk() if not p.is_multipart()):
        payload = part.get_payload(decode=True) or b""
        if folder is not None:
            with open(os.path.join(folder, "%s.%d.bin" % (number, index)), "wb") as f:
                f.write(payload)
        if part.get_content_maintype() == "text":
            payload = payload.replace(b"\r\n", b"\n")
        name = part.get_filename() or ""
        lines.append("part=%s|%s|%d|%s" % (part.get_content_type(), name, len(payload),
                                            hashlib.md5(payload).hexdigest()))
        if part.get_content_maintype() == "text":
            lines.append("text=" + esc(part.get_content().replace("\r\n", "\n")))
    return "\n".join(lines) + "\n"


class Store:
    def __init__(self, folder, refuse):
        self.folder = folder
        self.refuse = set(a.lower() for a in refuse)
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower() in self.refuse:
            return "550 5.1.1 mailbox unavailable"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        raw = envelope.original_content or envelope.content
        base = os.path.join(self.folder, str(self.count))
        with open(base + ".eml", "wb") as f:
            f.write(raw)
        with open(base + ".tmp", "w", encoding="utf-8") as f:
            f.write(summary(envelope, raw, self.folder, self.count))
        os.replace(base + ".tmp", base + ".txt")
        return "250 Message accepted"


def free_port(host):
    family = socket.AF_INET6 if ":" in host else socket.AF_INET
    with socket.socket(family, socket.SOCK_STREAM) as s:
        s.bind((host, 0))
        return s.getsockname()[1]


def main():
    p = argparse.ArgumentParser()
    p.add_argument("folder")
    p.add_argument("--host", default="127.0.0.1")
    p.add_argument("--tls", default="none", choices=["none", "starttls", "implicit"])
    p.add_argument("--cert")
    p.add_argument("--key")
    p.add_argument("--user")
    p.add_argument("--password")
    p.add_argument("--refuse", nargs="*", default=[])
    a = p.parse_args()

    kwargs = {"enable_SMTPUTF8": False, "decode_data": False}
    context = None
    if a.tls != "none":
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(a.cert, a.key)
    if a.tls == "starttls":
        kwargs["tls_context"] = context
        kwargs["require_starttls"] = a.user is not None
    if a.user is not None:
        def authenticator(server, session, envelope, mechanism, data):
            ok = isinstance(data, LoginPassword) and data.login == a.user.encode() and \
                data.password == a.password.encode()
            # handled=False: the server itself answers a refusal with 535.
            return AuthResult(success=ok, handled=False)
        kwargs["authenticator"] = authenticator
        kwargs["auth_required"] = True
        # With TLS from the first byte the server does not see its own TLS layer (aiosmtpd
        # 1.4), so it would refuse every login; the connection is encrypted all the same.
        kwargs["auth_require_tls"] = a.tls != "implicit"
    else:
        kwargs["authenticator"] = lambda *args: AuthResult(success=False, handled=False)

    port = free_port(a.host)
    controller = Controller(Store(a.folder, a.refuse), hostname=a.host, port=port,
                            ssl_context=context if a.tls == "implicit" else None,
                            server_hostname="localhost", **kwargs)
    controller.start()
    print("PORT %d" % port, flush=True)
    sys.stdin.read()
    controller.stop()


if __name__ == "__main__":
    main()
