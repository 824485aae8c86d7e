"""The door between the radio and the development server: a TCP relay on the radio's own port
that passes everything through until the harness makes it misbehave as a broken network or a
broken front end would (answers 502/503, accepts and closes, or stops carrying packets)."""
import asyncio
import threading

PASS, HTTP_502, HTTP_503, ACCEPT_CLOSE, CUT = "pass", "502", "503", "accept-close", "cut"


class FrontDoor:
    def __init__(self, listen_port, server_port):
        self.listen_port = listen_port
        self.server_port = server_port
        self.mode = PASS
        self.accepted = 0
        self._loop = asyncio.new_event_loop()
        self._connections = set()
        self._flowing = None  # asyncio.Event: set while packets flow
        self._ready = threading.Event()
        self._thread = threading.Thread(target=self._run, name="front-door", daemon=True)

    def start(self):
        self._thread.start()
        if not self._ready.wait(10):
            raise RuntimeError("the front door did not start listening")

    def set_mode(self, mode):
        """Switches at once. A front end that starts refusing drops what it carried; a cut link
        holds every connection still (no data either way) until it is restored."""
        self._loop.call_soon_threadsafe(self._apply, mode)

    def _apply(self, mode):
        self.mode = mode
        if mode == CUT:
            self._flowing.clear()
        else:
            self._flowing.set()
        if mode in (HTTP_502, HTTP_503, ACCEPT_CLOSE):
            for writer in list(self._connections):
                writer.transport.abort()

    def _run(self):
        asyncio.set_event_loop(self._loop)
        self._flowing = asyncio.Event()
        self._flowing.set()
        server = self._loop.run_until_complete(
            asyncio.start_server(self._serve, "127.0.0.1", self.listen_port, reuse_address=True))
        self._ready.set()
        self._loop.run_until_complete(server.serve_forever())

    async def _serve(self, reader, writer):
        self.accepted += 1
        self._connections.add(writer)
        upstream = None
        try:
            mode = self.mode
            if mode == ACCEPT_CLOSE:
                return
            if mode in (HTTP_502, HTTP_503):
                await self._refuse(reader, writer, mode)
                return
            # A connection made while the link is cut waits, as a SYN would be retried.
            await self._flowing.wait()
            if self.mode != PASS:
                return
            try:
                up_reader, upstream = await asyncio.open_connection("127.0.0.1", self.server_port)
            except OSError:
                return  # the server is down: the radio sees the connection close
            self._connections.add(upstream)
            await asyncio.gather(self._requests(reader, upstream), self._pipe(up_reader, writer))
        finally:
            for w in (writer, upstream):
                if w is not None:
                    self._connections.discard(w)
                    w.transport.abort()

    async def _refuse(self, reader, writer, mode):
        try:
            await asyncio.wait_for(reader.readuntil(b"\r\n\r\n"), 5)
        except (asyncio.TimeoutError, asyncio.IncompleteReadError, asyncio.LimitOverrunError,
                ConnectionError):
            return
        reason = "Bad Gateway" if mode == HTTP_502 else "Service Unavailable"
        writer.write(f"HTTP/1.1 {mode} {reason}\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"
                     .encode())
        try:
            await writer.drain()
        except ConnectionError:
            pass

    async def _requests(self, reader, upstream):
        """Carries the radio's requests to the server, each naming the server's own address as
        its Host (the server answers only requests that name it), until one upgrades the
        connection to a WebSocket, after which the bytes pass unchanged."""
        try:
            while True:
                head = await reader.readuntil(b"\r\n\r\n")
                lines = head.split(b"\r\n")
                length, upgrade = 0, False
                for i, line in enumerate(lines):
                    name, _, value = line.partition(b":")
                    name = name.strip().lower()
                    if name == b"host":
                        lines[i] = b"Host: 127.0.0.1:%d" % self.server_port
                    elif name == b"content-length":
                        length = int(value.strip() or 0)
                    elif name == b"upgrade":
                        upgrade = True
                await self._flowing.wait()
                upstream.write(b"\r\n".join(lines))
                if length:
                    upstream.write(await reader.readexactly(length))
                await upstream.drain()
                if upgrade:
                    break
        except (asyncio.IncompleteReadError, asyncio.LimitOverrunError, ConnectionError, OSError,
                ValueError):
            upstream.transport.abort()
            return
        await self._pipe(reader, upstream)

    async def _pipe(self, reader, writer):
        try:
            while True:
                data = await reader.read(65536)
                if not data:
                    break
                await self._flowing.wait()
                writer.write(data)
                await writer.drain()
        except (ConnectionError, OSError):
            pass
        finally:
            writer.transport.abort()
