// placeholder: keeps the subsystem's object library non-empty until its first stage lands.
