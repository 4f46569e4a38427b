#!/usr/bin/env bash
# The peer of ./run's simulated device: greets once, then echoes every byte it receives.
printf 'Hello from the simulated device. Type a line and press Enter: it comes back.\r\n'
exec cat
