#!/usr/bin/env python3
"""An OpenAI-compatible chat-completions server for the tests, on loopback.

POST /chat/completions answers as the real services do: a stream of
`data:` events (role, content deltas, a finish_reason, usage, `[DONE]`), or an
error status with {"error": {"message", "type", "code"}}. The model name picks
the behaviour:

  echo           "You said: <the last user message>", in several deltas
  think          reasoning_content deltas first, then as echo
  slow           one delta, then silence for a minute
  drop           one delta, then the connection is cut (no finish, no [DONE])
  error-NNN      status NNN before any byte of the stream
  flaky          503 on the first request of each conversation, then as echo
  stream-error   one delta, then an error object inside the stream

Every request is appended to the log file as one JSON line: the path, the
Authorization header and the body. The first line on stdout is the port.
"""
import json
import socket
import sys
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

LOG = sys.argv[1] if len(sys.argv) > 1 else None
seen_flaky = set()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_json(self, status, obj):
        body = json.dumps(obj).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def event(self, obj):
        data = obj if isinstance(obj, str) else json.dumps(obj, ensure_ascii=False)
        self.wfile.write(f"data: {data}\n\n".encode())
        self.wfile.flush()

    def chunk(self, delta, finish=None):
        return {"id": "chatcmpl-1", "object": "chat.completion.chunk", "created": int(time.time()),
                "model": self.model, "choices": [{"index": 0, "delta": delta, "finish_reason": finish}]}

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        raw = self.rfile.read(length)
        try:
            body = json.loads(raw)
        except ValueError:
            return self.send_json(400, {"error": {"message": "bad JSON", "type": "invalid_request_error"}})
        if LOG:
            with open(LOG, "a") as f:
                f.write(json.dumps({"path": self.path, "authorization": self.headers.get("Authorization"),
                                    "body": body}, ensure_ascii=False) + "\n")
        if self.path.rstrip("/").split("?")[0].endswith("/chat/completions") is False:
            return self.send_json(404, {"error": {"message": "no such route", "type": "invalid_request_error"}})
        self.model = body.get("model", "")
        messages = body.get("messages", [])
        if self.model.startswith("error-"):
            status = int(self.model[6:])
            message = f"fake failure {status}"
            if status == 401:  # as some services do: the refused key, quoted back
                message += f" for key {(self.headers.get('Authorization') or '').removeprefix('Bearer ')}"
            return self.send_json(status, {"error": {"message": message, "type": "server_error", "code": status}})
        if self.model == "flaky":
            first = messages[1]["content"] if len(messages) > 1 else ""
            if first not in seen_flaky:
                seen_flaky.add(first)
                return self.send_json(503, {"error": {"message": "overloaded", "type": "server_error"}})
        if not body.get("stream"):
            return self.send_json(400, {"error": {"message": "this fake only streams", "type": "invalid_request_error"}})
        last = next((m["content"] for m in reversed(messages) if m.get("role") == "user"), "")
        self.send_response(200)
        self.send_header("Content-Type", "text/event-stream")
        self.send_header("Cache-Control", "no-cache")
        self.send_header("Connection", "close")
        self.end_headers()
        self.event(self.chunk({"role": "assistant", "content": ""}))
        if self.model == "think":
            for piece in ("Let me ", "think."):
                self.event(self.chunk({"reasoning_content": piece, "content": None}))
        if self.model in ("slow", "drop", "stream-error"):
            self.event(self.chunk({"content": "Partly "}))
            if self.model == "slow":
                time.sleep(60)
            elif self.model == "drop":
                self.connection.shutdown(socket.SHUT_RDWR)
            else:
                self.event({"error": {"message": "the model crashed mid-answer", "type": "server_error"}})
            self.close_connection = True
            return
        for piece in ("You said: ", last):
            self.event(self.chunk({"content": piece}))
        self.event(self.chunk({}, "stop"))
        self.event({"id": "chatcmpl-1", "object": "chat.completion.chunk", "choices": [],
                    "usage": {"prompt_tokens": 10, "completion_tokens": 5, "total_tokens": 15}})
        self.event("[DONE]")
        self.close_connection = True


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
