"""Lines of a child process's output, read on a thread, waited for with a time limit."""
import queue
import threading


class Lines:
    def __init__(self, stream):
        self._queue = queue.Queue()
        self._thread = threading.Thread(target=self._read, args=(stream,), daemon=True)
        self._thread.start()

    def _read(self, stream):
        for line in stream:
            self._queue.put(line.rstrip("\n"))
        self._queue.put(None)

    def join(self, timeout=5):
        """Waits (a while) for the stream's end, so that it can be closed."""
        self._thread.join(timeout)

    def next(self, timeout=10):
        """The next line; AssertionError when none comes in time or the stream ended."""
        try:
            line = self._queue.get(timeout=timeout)
        except queue.Empty:
            raise AssertionError(f"no line within {timeout} s") from None
        if line is None:
            raise AssertionError("the output ended")
        return line

    def until(self, predicate, timeout=10):
        """Skips lines until one satisfies `predicate` and returns it."""
        while True:
            line = self.next(timeout)
            if predicate(line):
                return line
