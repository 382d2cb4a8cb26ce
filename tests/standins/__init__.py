"""Test peers that the tests of more than one program use: the TLS WebSocket stand-in of the
speech service (speech_standin) and the certificate authority made at test time (test_ca). The
tests find this folder on PYTHONPATH."""
