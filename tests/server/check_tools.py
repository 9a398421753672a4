"""What the class server's checks in Python share: a free port and a score file as the program
writes it."""
import socket
import time


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def score_file(login, section, score):
    """A score file as the program writes it: 102 lines ending CR LF; its name and bytes."""
    name = "!" + section[-1] + login[:5] + ".KVL"
    today = time.strftime("%m-%d-%Y")
    text = "%-14s%-14s%-14s%-14sOVERALL SCORES FOR %s:  %d\r\n" % (
        name, today, "10:05:07", login + section, login, score)
    text += " " * 28 + "\r\n"
    for i in range(1, 101):
        text += (" %d.\r\n" % i) if i <= 48 else "\r\n"
    return name, text.encode()
