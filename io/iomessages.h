// The texts of the file layer, which every tool prints the same way. Each
// "%s" takes a file name.
#ifndef PIXROM_IO_IOMESSAGES_H_
#define PIXROM_IO_IOMESSAGES_H_

/// The raw file of a base name, and its extension alone.
constexpr char rawpattern[] = "%s.raw";
constexpr char rawextension[] = ".raw";

/// The open failure of a raw file, two lines; the second holds the one
/// Latin-1 byte of the tools' texts (0xF3, an o with an acute accent).
constexpr char msgrawopen[] = "Error al abrir el fichero %s\n";
constexpr char msgrawhint[] =
    "En la llamada a la funci\xf3n no pongas la extension .raw\n";

constexpr char msgcreate[] = "Error al crear el fichero %s\n";
constexpr char msgwrite[] = "Error al escribir el fichero %s\n";
constexpr char msgread[] = "Error al leer el fichero %s\n";
constexpr char msgmemory[] = "Error: no hay memoria suficiente\n";

/// Printed on standard error, the one place left when standard output
/// itself cannot be written.
constexpr char msgstdout[] = "Error al escribir en la salida estandar\n";

/// A set that an earlier run left interrupted, made whole again by the
/// next run in its folder; "%s" takes the set's names.
constexpr char msgrepairback[] =
    "Aviso: una ejecucion anterior se interrumpio; vuelven a su contenido "
    "anterior: %s\n";
constexpr char msgrepairforward[] =
    "Aviso: una ejecucion anterior se interrumpio; queda completo su "
    "conjunto nuevo: %s\n";

/// A file that could not be given its earlier content back: its name, then
/// where that content is; or a file new to its folder that could not go.
constexpr char msgnotrestored[] =
    "Error: %s no tiene su contenido anterior, que esta en %s (lo devolvera "
    "la proxima ejecucion en esa carpeta)\n";
constexpr char msgnotremoved[] =
    "Error: %s no existia antes y no se pudo quitar (lo quitara la proxima "
    "ejecucion en esa carpeta)\n";

/// A backup that could not be removed once its set was in place.
constexpr char msgbackupleft[] =
    "Aviso: no se pudo borrar %s, copia anterior de %s (la borrara la "
    "proxima ejecucion en esa carpeta)\n";

/// A folder's lock: a name under it that is no lock file ("%s" the lock,
/// then what it is), a wait for another run
/// (the folder, the lock's owner), and the end of that wait (the owner,
/// the lock, the seconds waited, the lock again).
constexpr char msglockkind[] =
    "Error: %s es %s, no un cerrojo de pixrom; borrelo para seguir\n";
constexpr char msglockwait[] =
    "Esperando a que otra ejecucion termine en %s (cerrojo de %s)\n";
constexpr char msglocktimeout[] =
    "Error: una ejecucion de %s sigue con el cerrojo %s tras %d s; espere a "
    "que termine o detengala (fuser %s la muestra)\n";

/// A journal that the run does not act on: its name and why. A run's
/// journals are its own user's, regular files that only that user writes,
/// and name files of their own folders alone.
constexpr char msgjournalrefused[] =
    "Aviso: no se hace caso de %s: %s; borrelo si no es de una ejecucion "
    "suya\n";
constexpr char whyowner[] = "es de otro usuario (%s)";
constexpr char whywritable[] = "otros usuarios pueden escribir en el";
constexpr char whynames[] = "nombra ficheros fuera de su carpeta";
constexpr char whykind[] = "es %s";

/// A journal of the run's own that cannot be read whole, and one that
/// cannot be written.
constexpr char msgjournalunread[] =
    "Error: no se pudo leer %s, diario de una ejecucion interrumpida\n";
constexpr char msgjournalunwritten[] =
    "Error: no se pudo escribir el diario del conjunto en %s\n";

/// A folder of an interrupted set that is gone or is another folder now:
/// the folder, then the journal that names it.
constexpr char msgfolderchanged[] =
    "Aviso: %s, carpeta del conjunto interrumpido de %s, no es la que era; "
    "alli no se toca nada\n";

#endif  // PIXROM_IO_IOMESSAGES_H_
