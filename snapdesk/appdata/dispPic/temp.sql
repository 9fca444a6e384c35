-- The print workspace of a new installation (dispPic/temp.mdb): the print
-- data rebuilt from the roster for the photo statistics, and two tables kept
-- for older reports that nothing reads or writes.
CREATE TABLE XWCode (
    fld0 VARCHAR(255),
    fld1 VARCHAR(255),
    fld2 VARCHAR(255),
    fld3 VARCHAR(255),
    fld4 VARCHAR(255),
    fld5 VARCHAR(255),
    fld6 VARCHAR(255)
);

CREATE TABLE XWFilename (
    Fld0 VARCHAR(50),
    Fld1 VARCHAR(50),
    Fld2 VARCHAR(50),
    Fld3 VARCHAR(50),
    Fld4 VARCHAR(50),
    Fld5 VARCHAR(50),
    Fld6 VARCHAR(50),
    Barcode BLOB
);

CREATE TABLE XWBlank (
    Fld0 VARCHAR(50)
);
