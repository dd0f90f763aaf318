"""The shared helpers live in helpers.py; tables that still import them from
here keep working."""
from helpers import *  # noqa: F401,F403
