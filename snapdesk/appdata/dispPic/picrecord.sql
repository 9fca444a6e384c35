-- The photo records database of a new installation (dispPic/picrecord.mdb):
-- the operators who may log in, and the take log of the photos they saved.
CREATE TABLE tb_user (
    loginname TEXT,
    paw TEXT
);

CREATE TABLE tb_takelog (
    takephotodate TEXT,
    photoname TEXT,
    loginname TEXT
);

-- The demo operator. Installed databases carry their passwords in clear;
-- the first login replaces this one by its salted hash.
INSERT INTO tb_user (loginname, paw) VALUES ('admin', '123456');
