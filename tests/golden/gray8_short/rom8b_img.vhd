------- ROM creada automaticamente por pixmono  ----------
------- @PIXROM_CREDIT@ -----
--------Datos de la imagen -------------------------------
--- Filas    : 2 
--- Columnas : 2 
--- Color    :  Escala de grises. 256 niveles (8 bits)



------ Puertos -------------------------------------------
-- Entradas ----------------------------------------------
--    Clk  :  senal de reloj
--    Addr :  direccion de la memoria
-- Salidas  ----------------------------------------------
--    Dout :  dato de 8 bits de la direccion Addr (un ciclo despues)


library IEEE;
  use IEEE.STD_LOGIC_1164.ALL;
  use IEEE.NUMERIC_STD.ALL;


entity ROM8b_img is
  port (
    Clk  : in  std_logic;   -- reloj
    Addr : in  std_logic_vector(2-1 downto 0);
    Dout : out std_logic_vector(7 downto 0)  
  );
  end ROM8b_img;


  architecture BEHAVIORAL of ROM8b_img is
  signal Addr_int  : natural range 0 to 2**2-1;
  type memostruct is array (natural range<>) of std_logic_vector(7 downto 0);
  constant PxlImg : memostruct := (
       "00000000",
       "00010000",
       "00100000",
       "11111111"
        );

begin

  Addr_int <= TO_INTEGER(unsigned(Addr));

  P_ROM: process (Clk)
  begin
    if Clk'event and Clk='1' then
      Dout <= PxlImg(Addr_int);
    end if;
  end process;

end BEHAVIORAL;

